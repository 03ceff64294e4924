// The node kinds of compiled expressions (see exprimpl.h for the contract).
// Typed nodes read numbers, dates and texts without building Values, so an
// evaluation over fields and constants allocates nothing.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/expr/exprimpl.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "platform/value/convert.h"
#include "platform/value/valueset.h"

namespace dovrel::ex {

inline bool charType(VType t) { return t == VType::Char || t == VType::Memo; }

struct ConstNode : Node {
    Value v;
    explicit ConstNode(Value x) : v(std::move(x)) {
        constant = true;
        if (v.isChar() || v.isNum() || v.isDate() || v.isLogic()) st = v.type;
    }
    Value eval() override { return v; }
    double num() override { return v.n; }
    int decs() override { return v.dec; }
    bool logic() override { return v.l; }
    int32_t date() override { return v.date; }
    std::string_view str() override { return v.s; }
};

// A field of the table in the selected area, bound to that table's layout.
struct FieldNode : Node {
    std::string name;
    int pos = 0;  // 1-based
    WorkArea* area = nullptr;
    const FieldDesc* fd = nullptr;
    size_t fcount = 0;
    const char* rec = nullptr;
    uint32_t off = 0, len = 0;
    char ftype = 'C';
    int dec = 0;
    uint64_t serial = 0;  // the area's open serial when bound

    void check() const {
        WorkArea* a = &currentArea();
        if (a != area || a->record() != rec) throw Rebind{};
        // The same opening of the table: its layout cannot have changed.
        if (a->openSerial() == serial) return;
        const auto& f = a->fields();
        if (f.data() != fd || f.size() != fcount || !sameName(fd[pos - 1].name)) throw Rebind{};
    }
    // The table may have been reopened with the same layout at the same
    // addresses: the field must still carry its name.
    bool sameName(const std::string& n) const {
        if (n.size() != name.size()) return false;
        for (size_t i = 0; i < n.size(); ++i)
            if (n[i] != name[i]) return false;
        return true;
    }
    Value eval() override {
        check();
        const char* p = rec + off;
        switch (ftype) {
            case 'C': return Value::chr(std::string(p, len));
            case 'N': return Value::num(num(), static_cast<int>(len), dec);
            case 'D': return Value::dateOf(dateFromDtos(std::string_view(p, len)));
            case 'L': return Value::logic(logic());
            default: return area->fieldGet(pos);
        }
    }
    double num() override {
        check();
        bool ok;
        return decodeNumericField(rec + off, len, ok);
    }
    int decs() override { return dec; }
    bool logic() override {
        check();
        char c = rec[off];
        return c == 'T' || c == 't' || c == 'Y' || c == 'y';
    }
    int32_t date() override {
        check();
        return dateFromDtos(std::string_view(rec + off, len));
    }
    std::string_view str() override {
        check();
        if (ftype == 'C') return std::string_view(rec + off, len);
        scratch = area->fieldGet(pos).s;
        return scratch;
    }
};

// Typed arithmetic on two numeric children.
struct NumArith : Node {
    Op op;
    NodeP l, r;
    NumArith(Op o, NodeP a, NodeP b) : op(o), l(std::move(a)), r(std::move(b)) { st = VType::Num; }
    double num() override {
        double a = l->num(), b = r->num();
        switch (op) {
            case Op::Add: return a + b;
            case Op::Sub: return a - b;
            case Op::Mul: return a * b;
            case Op::Div:
                if (b == 0) return raiseBase(EG_ZERODIV, "Zero divide", "/", true, true, Value::num(0)).n;
                return a / b;
            case Op::Mod:
                if (b == 0) return raiseBase(EG_ZERODIV, "Zero divide", "%", true, true, Value::num(0)).n;
                return std::fmod(a, b);
            default: return std::pow(a, b);
        }
    }
    int decs() override {
        int a = l->decs(), b = r->decs();
        if (a < 0) a = 0;
        if (b < 0) b = 0;
        switch (op) {
            case Op::Add:
            case Op::Sub:
            case Op::Mod: return a > b ? a : b;
            case Op::Mul: return a + b > 15 ? 15 : a + b;
            default: return SETDECIMALS();
        }
    }
    Value eval() override {
        double x = num();
        return Value::num(x, -1, decs());
    }
};

struct NumNeg : Node {
    NodeP c;
    explicit NumNeg(NodeP x) : c(std::move(x)) { st = VType::Num; }
    double num() override { return -c->num(); }
    int decs() override { return c->decs(); }
    Value eval() override {
        Value v = c->eval();
        v.n = -v.n;
        return v;
    }
};

// Typed comparison of two children of one type (Num, Date, Logic or text).
struct TypedCmp : Node {
    Op op;
    VType kind;
    NodeP l, r;
    bool rconst = false;  // the right side is a constant text, kept in rtext
    std::string rtext;
    TypedCmp(Op o, VType k, NodeP a, NodeP b) : op(o), kind(k), l(std::move(a)), r(std::move(b)) {
        st = VType::Logic;
        if (charType(kind) && r->constant) {
            rconst = true;
            rtext = std::string(r->str());
        }
    }
    static bool pick(Op op, int c) {
        switch (op) {
            case Op::Eq:
            case Op::ExactEq: return c == 0;
            case Op::Ne: return c != 0;
            case Op::Lt: return c < 0;
            case Op::Le: return c <= 0;
            case Op::Gt: return c > 0;
            default: return c >= 0;
        }
    }
    bool logic() override {
        int c;
        switch (kind) {
            case VType::Num: {
                double a = l->num(), b = r->num();
                c = a < b ? -1 : a > b ? 1 : 0;
                break;
            }
            case VType::Date: {
                int32_t a = l->date(), b = r->date();
                c = a < b ? -1 : a > b ? 1 : 0;
                break;
            }
            case VType::Logic: c = static_cast<int>(l->logic()) - static_cast<int>(r->logic()); break;
            default: {
                std::string_view a = l->str();
                std::string_view b = rconst ? std::string_view(rtext) : r->str();
                if (op == Op::ExactEq) return a == b;
                if (rconst && !SETEXACT()) {
                    // Prefix comparison against a constant: the bytes alone.
                    size_t n = b.size();
                    if (n == 0) {
                        c = 0;
                    } else if (a.size() >= n) {
                        c = 0;
                        for (size_t i = 0; i < n; ++i) {
                            unsigned char x = static_cast<unsigned char>(a[i]),
                                          y = static_cast<unsigned char>(b[i]);
                            if (x != y) {
                                c = x < y ? -1 : 1;
                                break;
                            }
                        }
                    } else {
                        c = compareText(a, b, false);
                    }
                    break;
                }
                c = compareText(a, b, SETEXACT());
                break;
            }
        }
        return pick(op, c);
    }
    Value eval() override { return Value::logic(logic()); }
};

// A numeric field compared with a constant: when the constant is a whole
// number of the field's smallest unit, the field's digits are compared as an
// integer, which gives the same answer as comparing the two numbers.
struct FieldNumCmp : Node {
    Op op;
    NodeP l, r;  // l a FieldNode of type N, r a numeric constant
    FieldNode* f;
    int64_t scaled = 0;  // the constant in units of the field's decimals
    bool exact = false;  // scaled holds the constant exactly
    FieldNumCmp(Op o, NodeP a, NodeP b) : op(o), l(std::move(a)), r(std::move(b)) {
        st = VType::Logic;
        f = static_cast<FieldNode*>(l.get());
        double p = 1;
        for (int i = 0; i < f->dec; ++i) p *= 10;
        double k = r->num() * p;
        if (f->dec <= 15 && std::fabs(k) < 1e15 && k == std::trunc(k) && k / p == r->num()) {
            scaled = static_cast<int64_t>(k);
            exact = true;
        }
    }
    // The field's digits as an integer in units of its decimals; false when
    // the bytes are not a plain number of at most 15 digits.
    bool digits(int64_t& out) const {
        const char* p = f->rec + f->off;
        uint32_t n = f->len, i = 0;
        while (i < n && p[i] == ' ') ++i;
        bool neg = false;
        if (i < n && (p[i] == '-' || p[i] == '+')) neg = p[i++] == '-';
        int64_t m = 0;
        int sig = 0, dec = -1;
        for (; i < n; ++i) {
            char c = p[i];
            if (c >= '0' && c <= '9') {
                m = m * 10 + (c - '0');
                if (m && ++sig > 15) return false;
                if (dec >= 0) ++dec;
            } else if (c == '.' && dec < 0) {
                dec = 0;
            } else {
                break;
            }
        }
        if (i < n && p[i] != ' ') return false;  // stopped early: let the general reading decide
        if (dec < 0) dec = 0;
        if (dec > f->dec || sig + (f->dec - dec) > 17) return false;
        for (; dec < f->dec; ++dec) m *= 10;
        out = neg ? -m : m;
        return true;
    }
    bool logic() override {
        int c;
        int64_t m;
        f->check();
        if (exact && digits(m)) {
            c = m < scaled ? -1 : m > scaled ? 1 : 0;
        } else {
            double a = l->num(), b = r->num();
            c = a < b ? -1 : a > b ? 1 : 0;
        }
        return TypedCmp::pick(op, c);
    }
    Value eval() override { return Value::logic(logic()); }
};

struct TextIn : Node {
    NodeP l, r;
    TextIn(NodeP a, NodeP b) : l(std::move(a)), r(std::move(b)) { st = VType::Logic; }
    bool logic() override {
        std::string_view a = l->str(), b = r->str();
        return !a.empty() && b.find(a) != std::string_view::npos;
    }
    Value eval() override { return Value::logic(logic()); }
};

struct TextJoin : Node {
    bool minus;
    NodeP l, r;
    TextJoin(bool m, NodeP a, NodeP b) : minus(m), l(std::move(a)), r(std::move(b)) { st = VType::Char; }
    // A chain of "+" writes every part into the one buffer of the outermost
    // join; the length is checked after each join, as each would alone.
    void appendStr(std::string& out) override {
        if (minus) {
            out.append(str());
            return;
        }
        size_t at = out.size();
        l->appendStr(out);
        r->appendStr(out);
        if (out.size() - at > static_cast<size_t>(kMaxText)) {
            out.resize(at);
            raiseBase(EG_STROVERFLOW, "String overflow", "+", false);
        }
    }
    std::string_view str() override {
        if (!minus) {
            scratch.clear();
            appendStr(scratch);
            return scratch;
        }
        std::string_view a = l->str();
        size_t end = a.find_last_not_of(' ');
        size_t keep = end == std::string_view::npos ? 0 : end + 1;
        size_t blanks = a.size() - keep;
        scratch.assign(a.substr(0, keep));
        std::string_view b = r->str();
        if (a.size() + b.size() > static_cast<size_t>(kMaxText))
            raiseBase(EG_STROVERFLOW, "String overflow", "-", false);
        scratch.append(b);
        scratch.append(blanks, ' ');
        return scratch;
    }
    Value eval() override { return Value::chr(std::string(str())); }
};

struct LogicAndOr : Node {
    bool isAnd;
    NodeP l, r;
    LogicAndOr(bool a, NodeP x, NodeP y) : isAnd(a), l(std::move(x)), r(std::move(y)) { st = VType::Logic; }
    bool logic() override { return isAnd ? (l->logic() && r->logic()) : (l->logic() || r->logic()); }
    Value eval() override { return Value::logic(logic()); }
};

// Date plus or minus a number of days, and date minus date.
struct DateArith : Node {
    bool minus;
    NodeP l, r;  // l is the date; r the number (or the date for date - date)
    DateArith(bool m, NodeP a, NodeP b) : minus(m), l(std::move(a)), r(std::move(b)) {
        st = r->st == VType::Date ? VType::Num : VType::Date;
    }
    double num() override { return static_cast<double>(l->date()) - r->date(); }
    int decs() override { return 0; }
    int32_t date() override {
        int32_t d = l->date();
        double n = r->num();
        return binaryOp(minus ? Op::Sub : Op::Add, Value::dateOf(d), Value::num(n)).date;
    }
    Value eval() override {
        if (st == VType::Num) return Value::num(num(), -1, 0);
        return Value::dateOf(date());
    }
};

// The browse's column texts over a child of the matching type: DVB_S (a
// number as STR gives it), DVB_D (DTOC), DVB_L (".T."/".F."), DVB_M (the
// memo mark); blanks of the same width on the record after the last. They
// write straight into the caller's buffer. Should the function be
// registered anew after compiling, the text is compiled again and the new
// definition runs.
struct BrowseText : Node {
    enum Kind { Number, Date, Logic, MemoMark } kind;
    NodeP c;  // none for MemoMark
    const FunctionEntry* entry;
    FieldNode* field = nullptr;  // c, when it is a numeric field
    BrowseText(Kind k, NodeP x, const FunctionEntry* e) : kind(k), c(std::move(x)), entry(e) {
        st = VType::Char;
        auto* f = dynamic_cast<FieldNode*>(c.get());
        if (kind == Number && f && f->ftype == 'N') field = f;
    }
    void appendNumber(std::string& out) {
        if (field) {
            field->check();
            const char* p = field->rec + field->off;
            // The value as STR shows it in the field's width, or the bytes
            // as stored when it cannot show them (see numericFieldText).
            if (numericFieldIsStrText(p, field->len, field->dec))
                out.append(p, field->len);
            else
                out.append(numericFieldText(p, field->len, field->dec));
            return;
        }
        out.append(STR(c->eval()));
    }
    void appendStr(std::string& out) override {
        if (entry->reenters) throw Rebind{};
        size_t at = out.size();
        switch (kind) {
            case Number: appendNumber(out); break;
            case Date: out.append(DTOC(c->date())); break;
            case Logic: out.append(c->logic() ? ".T." : ".F."); break;
            case MemoMark: out.append("  <memo>  "); break;
        }
        if (DBEOF()) std::fill(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), ' ');
    }
    std::string_view str() override {
        scratch.clear();
        appendStr(scratch);
        return scratch;
    }
    Value eval() override { return Value::chr(std::string(str())); }
};

// PADR of a text child to a fixed width with a fixed fill character: the
// child's text cut to the width or filled up to it, written in place.
struct PadRight : Node {
    NodeP c;
    size_t width;
    char fill;
    const FunctionEntry* entry;
    PadRight(NodeP x, size_t w, char f, const FunctionEntry* e) : c(std::move(x)), width(w), fill(f), entry(e) {
        st = VType::Char;
    }
    void appendStr(std::string& out) override {
        if (entry->reenters) throw Rebind{};
        size_t at = out.size();
        c->appendStr(out);
        size_t n = out.size() - at;
        if (n >= width)
            out.resize(at + width);
        else
            out.append(width - n, fill);
    }
    std::string_view str() override {
        scratch.clear();
        appendStr(scratch);
        return scratch;
    }
    Value eval() override { return Value::chr(std::string(str())); }
};

// UPPER, LOWER, TRIM/RTRIM, LTRIM, ALLTRIM of a text child.
struct TextFn : Node {
    enum Kind { Upper, Lower, RTrim, LTrim, AllTrim } kind;
    NodeP c;
    TextFn(Kind k, NodeP x) : kind(k), c(std::move(x)) { st = VType::Char; }
    std::string_view str() override {
        std::string_view a = c->str();
        switch (kind) {
            case Upper:
                scratch.assign(a);
                for (char& ch : scratch)
                    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
                return scratch;
            case Lower:
                scratch.assign(a);
                for (char& ch : scratch)
                    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
                return scratch;
            default: break;
        }
        size_t b = 0, e = a.size();
        if (kind != RTrim)
            while (b < e && a[b] == ' ') ++b;
        if (kind != LTrim)
            while (e > b && a[e - 1] == ' ') --e;
        scratch.assign(a.substr(b, e - b));
        return scratch;
    }
    Value eval() override { return Value::chr(std::string(str())); }
};

}  // namespace dovrel::ex
