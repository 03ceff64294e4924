// The operators over values of any type, as the xBase family defines them:
// arithmetic on numbers, joining texts, date arithmetic, comparisons with
// SET EXACT, and "$". A wrong operand type is an argument error (1) and a
// zero divisor a zero-divide error (5) handed to ERRORBLOCK.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/expr/exprimpl.h"
#include "platform/value/valueset.h"

namespace dovrel::ex {
namespace {

// The two limits are computed on first use and kept, so shifting a date does not convert them
// again.
int32_t minDate() {
    static const int32_t d = dateFromYmd(1, 1, 1);
    return d;
}
int32_t maxDate() {
    static const int32_t d = dateFromYmd(9999, 12, 31);
    return d;
}

// Date plus days: the empty date stays empty, and a result outside years
// 1..9999 is the empty date rather than a date no text can show.
Value dateShift(int32_t d, double days) {
    // Day number 0 is the empty date. Infinite or NaN day counts are turned away here, since they
    // could not be converted to an integer below.
    if (d == 0 || !std::isfinite(days)) return Value::dateOf(0);
    // The sum is made in double, so a huge day count cannot overflow int32_t before the range
    // check. Fractions are dropped towards zero: 1.9 days moves one day, and -1.9 moves one day
    // back.
    double r = static_cast<double>(d) + std::trunc(days);
    if (r < minDate() || r > maxDate()) return Value::dateOf(0);
    return Value::dateOf(static_cast<int32_t>(r));
}

// Whatever the error handler substitutes becomes the operator's result; without a usable answer
// raiseBase throws and the operator does not return.
Value argErr(Op op) { return raiseBase(EG_ARG, "Argument error", opName(op)); }

// Negative decimals count as 0, so they cannot lower the sum that multiplication takes.
int decOf(const Value& v) { return v.dec > 0 ? v.dec : 0; }

// Ordering of two values of one comparable type; false when they cannot
// be ordered.
bool order(const Value& a, const Value& b, int& cmp) {
    if (a.isChar() && b.isChar()) {
        // With SET EXACT off the order of the operands matters: "ABC" against "AB" gives 0, but
        // "AB" against "ABC" gives -1.
        cmp = compareText(a.s, b.s, SETEXACT());
        return true;
    }
    if (a.type != b.type) return false;
    switch (a.type) {
        case VType::Num: cmp = a.n < b.n ? -1 : a.n > b.n ? 1 : 0; return true;
        case VType::Date: cmp = a.date < b.date ? -1 : a.date > b.date ? 1 : 0; return true;
        // False sorts before true, as 0 - 1 is -1.
        case VType::Logic: cmp = static_cast<int>(a.l) - static_cast<int>(b.l); return true;
        default: return false;
    }
}

}  // namespace

const char* opName(Op op) {
    switch (op) {
        case Op::Add: return "+";
        case Op::Sub: return "-";
        case Op::Mul: return "*";
        case Op::Div: return "/";
        case Op::Mod: return "%";
        case Op::Pow: return "**";
        case Op::Eq: return "=";
        case Op::ExactEq: return "==";
        case Op::Ne: return "<>";
        case Op::Lt: return "<";
        case Op::Le: return "<=";
        case Op::Gt: return ">";
        case Op::Ge: return ">=";
        case Op::In: return "$";
    }
    return "?";
}

// Returns -1, 0 or 1. Exact mode pads the shorter text with blanks, so "AB" equals "AB  ".
// Otherwise b is matched as a prefix of a: "ABC" against "AB" is 0. TypedCmp::logic repeats the
// prefix rule for constants, so the two must change together.
int compareText(std::string_view a, std::string_view b, bool exact) {
    if (exact) {
        size_t n = std::max(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            // Bytes are compared unsigned, which sorts those above 127 after ASCII, just as memcmp
            // does in the other mode.
            unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
            unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
            if (x != y) return x < y ? -1 : 1;
        }
        return 0;
    }
    if (b.empty()) return 0;
    size_t n = std::min(a.size(), b.size());
    int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    // All shared bytes agree: a either covers the whole of b and matches, or is shorter and sorts
    // first.
    return a.size() >= b.size() ? 0 : -1;
}

// Picks the rule by operator, then by the operand types; a pair with no rule ends in argErr. The
// typed nodes in nodes.h carry out many of the same rules without Values, so a change here usually
// needs its twin there, or an expression's result would depend on how it was compiled.
Value binaryOp(Op op, const Value& a, const Value& b) {
    switch (op) {
        case Op::Add:
            // The result keeps the larger count of decimals: 1.5 + 2.25 shows two.
            if (a.isNum() && b.isNum()) return Value::num(a.n + b.n, -1, std::max(decOf(a), decOf(b)));
            if (a.isChar() && b.isChar()) {
                // Checked before joining, so an oversized text is never built.
                if (a.s.size() + b.s.size() > static_cast<size_t>(kMaxText))
                    return raiseBase(EG_STROVERFLOW, "String overflow", "+", false);
                return Value::chr(a.s + b.s);
            }
            if (a.isDate() && b.isNum()) return dateShift(a.date, b.n);
            // A number may stand before the date in a sum, but number minus date has no rule and
            // is an argument error.
            if (a.isNum() && b.isDate()) return dateShift(b.date, a.n);
            return argErr(op);
        case Op::Sub:
            if (a.isNum() && b.isNum()) return Value::num(a.n - b.n, -1, std::max(decOf(a), decOf(b)));
            if (a.isChar() && b.isChar()) {
                if (a.s.size() + b.s.size() > static_cast<size_t>(kMaxText))
                    return raiseBase(EG_STROVERFLOW, "String overflow", "-", false);
                // The left side's trailing blanks move to the end.
                size_t end = a.s.find_last_not_of(' ');
                // A left side of blanks alone keeps nothing. "AB  " - "CD" keeps 2 characters,
                // adds "CD" and then the 2 blanks, giving "ABCD  "; the length is still the sum of
                // both sides, as the overflow check assumed.
                size_t keep = end == std::string::npos ? 0 : end + 1;
                std::string r = a.s.substr(0, keep);
                r += b.s;
                r.append(a.s.size() - keep, ' ');
                return Value::chr(std::move(r));
            }
            if (a.isDate() && b.isNum()) return dateShift(a.date, -b.n);
            // Widening to double first keeps the difference from overflowing int32_t.
            if (a.isDate() && b.isDate()) return Value::num(static_cast<double>(a.date) - b.date, -1, 0);
            return argErr(op);
        case Op::Mul:
            // Decimals add up, with 15 as the limit: two and one give three, ten and ten give 15.
            if (a.isNum() && b.isNum()) return Value::num(a.n * b.n, -1, std::min(15, decOf(a) + decOf(b)));
            return argErr(op);
        case Op::Div:
            if (a.isNum() && b.isNum()) {
                // The handler may substitute a number or choose the default, which is 0; any other
                // answer leaves through a Break.
                if (b.n == 0) return raiseBase(EG_ZERODIV, "Zero divide", "/", true, true, Value::num(0));
                return Value::num(a.n / b.n, -1, SETDECIMALS());
            }
            return argErr(op);
        case Op::Mod:
            if (a.isNum() && b.isNum()) {
                if (b.n == 0) return raiseBase(EG_ZERODIV, "Zero divide", "%", true, true, Value::num(0));
                // fmod takes the sign of the dividend, so -7 % 3 is -1.
                return Value::num(std::fmod(a.n, b.n), -1, std::max(decOf(a), decOf(b)));
            }
            return argErr(op);
        case Op::Pow:
            if (a.isNum() && b.isNum()) return Value::num(std::pow(a.n, b.n), -1, SETDECIMALS());
            return argErr(op);
        case Op::Eq:
        case Op::Ne: {
            bool eq;
            // NIL may be compared with any type here and equals only NIL. The ordering operators
            // have no such exception: order refuses NIL, which makes an argument error.
            if (a.isNil() || b.isNil()) {
                eq = a.isNil() && b.isNil();
            } else {
                int c;
                if (!order(a, b, c)) return argErr(op);
                eq = c == 0;
            }
            return Value::logic(op == Op::Eq ? eq : !eq);
        }
        case Op::ExactEq:
            // Texts must match in length and bytes whatever SET EXACT says: "AB" == "AB " is
            // false, although = with EXACT on finds them equal.
            if (a.isChar() && b.isChar()) return Value::logic(a.s == b.s);
            if (a.isNil() || b.isNil()) return Value::logic(a.isNil() && b.isNil());
            if (a.isArray() && b.isArray()) return Value::logic(a.arr == b.arr);
            if (a.isBlock() && b.isBlock()) return Value::logic(a.block == b.block);
            {
                int c;
                if (!order(a, b, c)) return argErr(op);
                return Value::logic(c == 0);
            }
        case Op::Lt:
        case Op::Le:
        case Op::Gt:
        case Op::Ge: {
            int c;
            // Texts follow the prefix rule here too: with EXACT off, "ABC" > "AB" is false and
            // "ABC" <= "AB" is true.
            if (!order(a, b, c)) return argErr(op);
            bool r = op == Op::Lt ? c < 0 : op == Op::Le ? c <= 0 : op == Op::Gt ? c > 0 : c >= 0;
            return Value::logic(r);
        }
        case Op::In:
            // find would report an empty text at position 0, so the explicit test is what makes ""
            // $ "ABC" false; TextIn does the same.
            if (a.isChar() && b.isChar()) return Value::logic(!a.s.empty() && b.s.find(a.s) != std::string::npos);
            return argErr(op);
    }
    return argErr(op);
}

}  // namespace dovrel::ex
