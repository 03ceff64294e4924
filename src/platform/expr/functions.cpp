// The function registry and the built-in functions of expressions.
//
// Names are upper case and significant to 10 characters. A name of at least
// four letters that is not registered stands for the one registered name it
// begins (SUBS -> SUBSTR); when several begin with it, it names none.
// Every built-in checks its arguments and answers a wrong one with an
// argument error (1) naming the function; the handler's number stands in.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <map>

#include "platform/console/backend.h"
#include "platform/console/clock.h"
#include "platform/console/keyboard.h"
#include "platform/expr/exprimpl.h"
#include "platform/files/text.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "platform/value/convert.h"
#include "platform/value/valueset.h"

namespace dovrel {
namespace ex {
namespace {

using Registry = std::map<std::string, std::unique_ptr<FunctionEntry>>;

// Holds the table of functions callable from expressions and fills it with the built-ins on first
// use. Each entry pairs a FunctionDef, whose flags tell the compiler what it may assume about a
// call, with a mark saying whether the call can run arbitrary code. Built-ins read their arguments
// through arg() and whole(), check types first, and report trouble through argError or raiseBase,
// whose return value becomes the call's result. findEntry looks names up, while registerBuiltin
// and registerFunction add or replace entries afterwards.
void fillBuiltins(Registry& r);

Registry& registry() {
    static Registry r;
    // A static initialiser runs once, so built-ins are in place before any outside registration
    // and cannot overwrite it later. fillBuiltins works on the reference it is given; calling
    // registry() from inside it would re-enter this initialisation.
    static bool filled = (fillBuiltins(r), true);
    (void)filled;
    return r;
}

// Replacing a function overwrites the existing entry in place, so a pointer obtained earlier from
// findEntry stays valid and sees the new definition.
void put(Registry& r, FunctionDef def, bool reenters) {
    def.name = normName(def.name);
    auto& slot = r[def.name];
    if (!slot) slot = std::make_unique<FunctionEntry>();
    slot->def = std::move(def);
    slot->reenters = reenters;
}

// ---- argument helpers

using Args = std::span<const Value>;

// A missing argument reads as NIL, so the functions can test optional arguments without checking
// the count. The returned reference points into the caller's span or to the static value; nothing
// is copied.
const Value& arg(Args a, size_t i) {
    static const Value nil;
    return i < a.size() ? a[i] : nil;
}

// A whole number argument within a range, for counts and positions.
long whole(const Value& v, long lo, long hi) {
    double x = std::trunc(v.n);
    // Written as a negated comparison so that NaN, which fails every comparison, also ends at lo.
    // Limiting before the cast matters because converting an out-of-range double to long is
    // undefined. Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (!(x >= static_cast<double>(lo))) return lo;
    if (x > static_cast<double>(hi)) return hi;
    return static_cast<long>(x);
}

Value text(std::string s) { return Value::chr(std::move(s)); }
Value num(double x, int width = -1, int dec = 0) { return Value::num(x, width, dec); }
Value logic(bool b) { return Value::logic(b); }

// The text PAD functions and TRANSFORM start from.
std::string padSource(const Value& v) {
    switch (v.type) {
        case VType::Char:
        case VType::Memo: return v.s;
        case VType::Num: {
            // Leading blanks of the number are dropped, so that padding starts from the digits and
            // not from STR's column width.
            std::string s = STR(v);
            size_t b = s.find_first_not_of(' ');
            return b == std::string::npos ? s : s.substr(b);
        }
        case VType::Date: return DTOC(v.date);
        case VType::Logic: return v.l ? "T" : "F";
        default: return "";
    }
}

// One body serves three functions: where is 0 for PADR, 1 for PADL and 2 for PADC. NIL, arrays and
// blocks are argument errors. A negative width becomes 0, and only the first character of the fill
// text is used.
Value pad(Args a, const char* name, int where) {
    const Value& x = arg(a, 0);
    if (!arg(a, 1).isNum() || !(x.isChar() || x.isNum() || x.isDate() || x.isLogic())) return argError(name);
    // Checked on the raw number, because whole() would quietly cut a larger width down to the
    // limit.
    if (arg(a, 1).n > kMaxText) return raiseBase(EG_STROVERFLOW, "String overflow", name, false);
    long n = whole(arg(a, 1), 0, kMaxText);
    char fill = ' ';
    if (arg(a, 2).isChar() && !arg(a, 2).s.empty()) fill = arg(a, 2).s[0];
    const std::string s = padSource(x);
    const size_t w = static_cast<size_t>(n);
    return text(where == 0 ? padRight(s, w, fill) : where == 1 ? padLeft(s, w, fill) : padCentre(s, w, fill));
}

// Keeps the first letter and adds up to three digits, skipping characters that are not letters. A
// vowel resets last, so equal codes on both sides of it count twice, while adjacent equal codes
// count once: "JACK" gives J, then 2 for C after the A, nothing for K, and is filled up to "J200".
std::string soundex(const std::string& s) {
    static const char codes[] = "01230120022455012623010202";  // A..Z
    std::string out;
    char last = 0;
    for (char c : s) {
        if (!std::isalpha(static_cast<unsigned char>(c))) continue;
        char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        char code = codes[u - 'A'];
        if (out.empty()) {
            out += u;
            // The first letter's own code is remembered although it is not written, so a second
            // letter with the same code directly after it adds nothing.
            last = code;
            continue;
        }
        if (u == 'H' || u == 'W') continue;  // do not separate equal codes
        if (code != '0' && code != last) out += code;
        last = code;
        if (out.size() == 4) break;
    }
    // A text without letters gives four blanks, keeping the result four characters wide in every
    // case.
    if (out.empty()) return "    ";
    while (out.size() < 4) out += '0';
    return out;
}

const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// Day number 2451545 gives 2451546 % 7 = 6, Saturday. Callers exclude the empty date 0 first,
// since it would otherwise get a weekday too.
int dowOf(int32_t jd) { return static_cast<int>((jd + 1) % 7); }  // 0 = Sunday

// ---- TRANSFORM
//
// Numbers: template digit places 9 # (and * $, which show themselves where
// no digit falls), "," and "."; functions @Z (zero as blanks), @B (left
// aligned), @( (negatives in parentheses), @C (" CR" after positives), @X
// (" DB" after negatives, no sign), @E (point and comma exchanged). Texts:
// places ! (upper case) 9 # A N X L Y, other characters literal; @!.
// Dates: DTOC, or DD/MM/YY with @E. Logicals: T/F, Y/N with Y.

std::string transformNumber(const Value& v, const std::string& func, const std::string& tpl) {
    bool blankZero = func.find('Z') != std::string::npos;
    bool left = func.find('B') != std::string::npos;
    bool parens = func.find('(') != std::string::npos;
    bool debit = func.find('X') != std::string::npos;  // " DB" marks a negative instead of "-"
    std::string out;
    if (tpl.empty()) {
        out = STR(v);
    } else {
        size_t point = tpl.find('.');
        int decs = 0;
        if (point != std::string::npos)
            for (size_t i = point + 1; i < tpl.size(); ++i)
                if (tpl[i] == '9' || tpl[i] == '#') ++decs;
        // Numbers that cannot be shown become stars, with the point kept. These limits also bound
        // the text to 18 integer digits or so plus 15 decimals, well inside the 64-byte buffer
        // below.
        if (!std::isfinite(v.n) || std::fabs(v.n) >= 1e18 || decs > 15) {
            std::string stars = tpl;
            for (char& c : stars)
                if (c != '.') c = '*';
            return stars;
        }
        // Rounding happens before the sign is decided, so -0.001 with two decimals shows as zero
        // without a minus. snprintf then only prints digits that are already settled.
        double x = roundHalfAway(v.n, decs);
        // With parentheses or " DB" the negative is marked elsewhere, so no digit place is needed
        // for a minus.
        bool neg = x < 0 && !parens && !debit;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", decs, std::fabs(x));
        std::string digits = buf;
        std::string ip = digits.substr(0, digits.find('.'));
        std::string fp = decs > 0 ? digits.substr(digits.find('.') + 1) : "";
        out = tpl;
        // Fraction digits, left to right.
        size_t k = 0;
        if (point != std::string::npos)
            for (size_t i = point + 1; i < out.size(); ++i)
                if (out[i] == '9' || out[i] == '#') out[i] = k < fp.size() ? fp[k++] : '0';
        // Integer digits, right to left.
        size_t end = point == std::string::npos ? out.size() : point;
        long d = static_cast<long>(ip.size()) - 1;
        bool signPlaced = !neg;
        // Fills from the point leftwards so that digits line up on the right. For -1234.5 in
        // "99,999.99" the places take 4, 3, 2, the comma stays because a digit remains, then comes
        // 1, and the leftmost place gets the minus: "-1,234.50".
        for (size_t i = end; i-- > 0;) {
            char c = out[i];
            if (c == '9' || c == '#' || c == '*' || c == '$') {
                // "*" and "$" are digit places that show themselves where
                // the number has no digit (cheque protection).
                char fill = c == '*' || c == '$' ? c : ' ';
                if (d >= 0)
                    out[i] = ip[static_cast<size_t>(d--)];
                else if (!signPlaced) {
                    out[i] = '-';
                    signPlaced = true;
                } else
                    out[i] = fill;
            } else if (c == ',') {
                // A comma with no digit left of it disappears. Since the walk goes right to left,
                // out[i - 1] is still the template character, so a comma inside a run of "*" or
                // "$" takes that sign and the run has no gap.
                out[i] = d >= 0 ? ',' : (i > 0 && (out[i - 1] == '*' || out[i - 1] == '$') ? out[i - 1] : ' ');
            }
        }
        // Digits left over, or a minus that found no place, mean the number does not fit. 1234.5
        // in "999.99" shows "***.**", and -123 in "999" shows "***".
        if (d >= 0 || !signPlaced) {
            for (char& c : out)
                if (c != '.') c = '*';
        }
    }
    // Tests the value itself rather than the digits shown, so 0.001 in "9.99" is still printed as
    // 0.00.
    if (blankZero && v.n == 0) out.assign(out.size(), ' ');
    // Leading blanks are removed so that the parenthesis touches the number: -12 in "9999" gives
    // "(12)".
    if (parens && v.n < 0)
        out = "(" + out.substr(out.find_first_not_of(' ') == std::string::npos ? 0 : out.find_first_not_of(' ')) +
              ")";
    if (func.find('C') != std::string::npos && v.n > 0) out += " CR";
    if (debit && v.n < 0) out += " DB";
    if (left) {
        size_t b = out.find_first_not_of(' ');
        // The blanks move to the end instead of vanishing, so the width is unchanged.
        if (b != std::string::npos && b > 0) out = out.substr(b) + std::string(b, ' ');
    }
    // Comes last because the steps above rely on "." being the decimal point. "1,234.50" becomes
    // "1.234,50".
    if (func.find('E') != std::string::npos) {
        // European form: the decimal point and the thousands separator trade places.
        for (char& c : out) c = c == '.' ? ',' : c == ',' ? '.' : c;
    }
    return out;
}

// A date as DD/MM/YY (DD/MM/YYYY with the century on): the @E picture.
std::string europeanDate(int32_t date) {
    bool century = SETCENTURY();
    // The empty date keeps the width of a real one, 10 characters with the century and 8 without,
    // so columns stay aligned.
    if (date == 0) return century ? "  /  /    " : "  /  /  ";
    int y = 0, m = 0, d = 0;
    ymdFromDate(date, y, m, d);
    char buf[32];
    if (century)
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d, m, y);
    else
        std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", d, m, ((y % 100) + 100) % 100);
    return buf;
}

// Walks the template, not the text: each place takes the next character, or a blank once the text
// has run out, and a literal takes none. "5551234" with "999-9999" gives "555-1234". Text beyond
// the last place is dropped.
std::string transformText(const std::string& s, const std::string& func, const std::string& tpl) {
    bool up = func.find('!') != std::string::npos;
    std::string out;
    if (tpl.empty()) {
        out = s;
    } else {
        size_t k = 0;
        for (char c : tpl) {
            switch (c) {
                case '!':
                    if (k < s.size())
                        out += static_cast<char>(std::toupper(static_cast<unsigned char>(s[k++])));
                    else
                        out += ' ';
                    break;
                case '9':
                case '#':
                case 'A':
                case 'N':
                case 'X':
                case 'L':
                case 'Y':
                case 'a':
                case 'n':
                // These places accept whatever character comes next; none of them checks for a
                // digit or a letter.
                case 'x': out += k < s.size() ? s[k++] : ' '; break;
                default:
                    out += c;  // a literal of the picture
                    break;
            }
        }
    }
    // The "!" function applies to the finished text, so letters that are literals of the template
    // become upper case as well.
    return up ? upperCase(out) : out;
}

Value transform(Args a) {
    const Value& v = arg(a, 0);
    if (!arg(a, 1).isChar()) return argError("TRANSFORM");
    std::string pic = arg(a, 1).s;
    std::string func, tpl = pic;
    // Functions run from "@" to the first blank and the template follows it: "@E 999.99" splits
    // into "E" and "999.99". Without a blank the whole picture is functions and the template is
    // empty, so the value's default form is used.
    if (!pic.empty() && pic[0] == '@') {
        size_t sp = pic.find(' ');
        func = upperCase(pic.substr(1, sp == std::string::npos ? std::string::npos : sp - 1));
        tpl = sp == std::string::npos ? "" : pic.substr(sp + 1);
    }
    switch (v.type) {
        case VType::Char:
        case VType::Memo: return text(transformText(v.s, func, tpl));
        case VType::Num: return text(transformNumber(v, func, tpl));
        case VType::Date: return text(func.find('E') != std::string::npos ? europeanDate(v.date) : DTOC(v.date));
        case VType::Logic: {
            bool yn = tpl.find('Y') != std::string::npos || func.find('Y') != std::string::npos;
            return text(v.l ? (yn ? "Y" : "T") : (yn ? "N" : "F"));
        }
        case VType::Nil: return text("");
        default: return argError("TRANSFORM");
    }
}

// ---- registration

void fillBuiltins(Registry& r) {
    // Shorthand for registering one built-in that runs no blocks. foldable must stay false for
    // whatever depends on a setting, the clock, the keyboard or the work area, because a folded
    // call keeps the value it had at compile time. result must be Nil when the type follows the
    // arguments, as with MAX or FIELDGET.
    auto def = [&](const char* name, int minA, int maxA, VType result, bool foldable, BuiltinFn fn,
                   bool safe = true) {
        FunctionDef d;
        d.name = name;
        d.minArgs = minA;
        d.maxArgs = maxA;
        d.result = result;
        d.foldable = foldable;
        d.safeForType = safe;
        d.fn = std::move(fn);
        put(r, std::move(d), false);
    };
    const VType C = VType::Char, N = VType::Num, D = VType::Date, L = VType::Logic, U = VType::Nil;

    // ---- conversions
    def("STR", 1, 3, C, true, [](Args a) {
        const Value& n = arg(a, 0);
        if (!n.isNum() || (a.size() > 1 && !arg(a, 1).isNum() && !arg(a, 1).isNil()) ||
            (a.size() > 2 && !arg(a, 2).isNum() && !arg(a, 2).isNil()))
            return argError("STR");
        // Without a width the number's default form is used, and a decimals argument is then not
        // looked at.
        if (arg(a, 1).isNil()) return text(STR(n));
        int w = static_cast<int>(whole(arg(a, 1), 0, 255));
        int d = arg(a, 2).isNil() ? 0 : static_cast<int>(whole(arg(a, 2), 0, 255));
        return text(STR(n.n, w, d));
    });
    def("STRZERO", 1, 3, C, true, [](Args a) {
        const Value& n = arg(a, 0);
        if (!n.isNum()) return argError("STRZERO");
        int w = arg(a, 1).isNum() ? static_cast<int>(whole(arg(a, 1), 0, 255)) : defaultStrWidth(n);
        // Decimals left out mean 0 when a width was given. When the width is missing too, the
        // number's own decimals are kept.
        int d = arg(a, 2).isNum() ? static_cast<int>(whole(arg(a, 2), 0, 255))
                                  : (arg(a, 1).isNum() ? 0 : (n.dec > 0 ? n.dec : 0));
        return text(STRZERO(n.n, w, d));
    });
    def("VAL", 1, 1, N, true, [](Args a) {
        if (!arg(a, 0).isChar()) return argError("VAL");
        return VAL(arg(a, 0).s);
    });
    def("DTOC", 1, 1, C, false, [](Args a) {
        if (!arg(a, 0).isDate()) return argError("DTOC");
        return text(DTOC(arg(a, 0).date));
    });
    def("CTOD", 1, 1, D, false, [](Args a) {
        if (!arg(a, 0).isChar()) return argError("CTOD");
        return Value::dateOf(CTOD(arg(a, 0).s));
    });
    def("DTOS", 1, 1, C, true, [](Args a) {
        if (!arg(a, 0).isDate()) return argError("DTOS");
        return text(dateToDtos(arg(a, 0).date));
    });
    def("STOD", 1, 1, D, true, [](Args a) {
        if (!arg(a, 0).isChar()) return argError("STOD");
        return Value::dateOf(dateFromDtos(arg(a, 0).s));
    });
    def("TRANSFORM", 2, 2, C, false, transform);
    def("VALTYPE", 1, 1, C, true, [](Args a) { return text(std::string(1, arg(a, 0).typeLetter())); });
    // Runs the full TYPE probe inside the running evaluation; its guards put the quiet and probing
    // switches back as they were.
    def("TYPE", 1, 1, C, false, [](Args a) {
        if (!arg(a, 0).isChar()) return argError("TYPE");
        return text(TYPE(arg(a, 0).s));
    });

    // ---- text
    def("PADR", 2, 3, C, true, [](Args a) { return pad(a, "PADR", 0); });
    def("PADL", 2, 3, C, true, [](Args a) { return pad(a, "PADL", 1); });
    def("PADC", 2, 3, C, true, [](Args a) { return pad(a, "PADC", 2); });
    def("SPACE", 1, 1, C, true, [](Args a) {
        if (!arg(a, 0).isNum()) return argError("SPACE");
        // Larger counts are an error without a substitute, while negative ones give an empty text
        // through whole().
        if (arg(a, 0).n > kMaxText) return raiseBase(EG_STROVERFLOW, "String overflow", "SPACE", false);
        return text(std::string(static_cast<size_t>(whole(arg(a, 0), 0, kMaxText)), ' '));
    });
    def("REPLICATE", 2, 2, C, true, [](Args a) {
        if (!arg(a, 0).isChar() || !arg(a, 1).isNum()) return argError("REPLICATE");
        const std::string& s = arg(a, 0).s;
        long n = whole(arg(a, 1), 0, kMaxText);
        // The product is formed in double, so it cannot wrap around before being compared with the
        // limit. An empty text skips the test because no count makes it longer.
        if (!s.empty() && static_cast<double>(s.size()) * static_cast<double>(n) > kMaxText)
            return raiseBase(EG_STROVERFLOW, "String overflow", "REPLICATE", false);
        std::string out;
        out.reserve(s.size() * static_cast<size_t>(n));
        for (long i = 0; i < n; ++i) out += s;
        return text(std::move(out));
    });
    def("LEN", 1, 1, N, true, [](Args a) {
        const Value& v = arg(a, 0);
        if (v.isChar()) return num(static_cast<double>(v.s.size()));
        // An array value without storage behind it falls through to the argument error.
        if (v.isArray() && v.arr) return num(static_cast<double>(v.arr->size()));
        return argError("LEN");
    });
    def("SUBSTR", 2, 3, C, true, [](Args a) {
        if (!arg(a, 0).isChar() || !arg(a, 1).isNum() ||
            (a.size() > 2 && !arg(a, 2).isNum() && !arg(a, 2).isNil()))
            return argError("SUBSTR");
        const std::string& s = arg(a, 0).s;
        long n = static_cast<long>(s.size());
        long start = whole(arg(a, 1), -kMaxText, kMaxText);
        // SUBSTR("ABCDE", -2) starts at 5 - 2 + 1 = 4 and gives "DE". A start before the first
        // character, or 0, is moved to 1 by the next line.
        if (start < 0) start = n + start + 1;  // counts from the end
        if (start < 1) start = 1;
        if (start > n) return text("");
        long count = arg(a, 2).isNum() ? whole(arg(a, 2), 0, kMaxText) : n;
        return text(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
    });
    def("LEFT", 2, 2, C, true, [](Args a) {
        if (!arg(a, 0).isChar() || !arg(a, 1).isNum()) return argError("LEFT");
        return text(arg(a, 0).s.substr(0, static_cast<size_t>(whole(arg(a, 1), 0, kMaxText))));
    });
    def("RIGHT", 2, 2, C, true, [](Args a) {
        if (!arg(a, 0).isChar() || !arg(a, 1).isNum()) return argError("RIGHT");
        const std::string& s = arg(a, 0).s;
        size_t n = static_cast<size_t>(whole(arg(a, 1), 0, kMaxText));
        // The comparison guards the unsigned subtraction, which would wrap around when more
        // characters are asked for than exist.
        return text(n >= s.size() ? s : s.substr(s.size() - n));
    });
    auto trimDef = [&](const char* name, bool l, bool rr) {
        // The name is copied into a string that the lambda owns, as the function lives in the
        // registry long after this call. Only blanks are trimmed; tabs and line ends stay.
        std::string nm = name;
        def(name, 1, 1, C, true, [l, rr, nm](Args a) {
            if (!arg(a, 0).isChar()) return argError(nm);
            const std::string& s = arg(a, 0).s;
            size_t b = 0, e = s.size();
            if (l)
                while (b < e && s[b] == ' ') ++b;
            if (rr)
                while (e > b && s[e - 1] == ' ') --e;
            return text(s.substr(b, e - b));
        });
    };
    trimDef("TRIM", false, true);
    trimDef("RTRIM", false, true);
    trimDef("LTRIM", true, false);
    trimDef("ALLTRIM", true, true);
    def("UPPER", 1, 1, C, true, [](Args a) {
        if (!arg(a, 0).isChar()) return argError("UPPER");
        return text(upperCase(arg(a, 0).s));
    });
    def("LOWER", 1, 1, C, true, [](Args a) {
        if (!arg(a, 0).isChar()) return argError("LOWER");
        std::string s = arg(a, 0).s;
        // Only A to Z change; every other byte, including those above 127, is kept.
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return text(std::move(s));
    });
    def("AT", 2, 2, N, true, [](Args a) {
        if (!arg(a, 0).isChar() || !arg(a, 1).isChar()) return argError("AT");
        const std::string& n = arg(a, 0).s;
        // Searching for an empty text would succeed at offset 0 and so answer 1; it is treated as
        // not found and answers 0. Other positions count from 1.
        size_t p = n.empty() ? std::string::npos : arg(a, 1).s.find(n);
        return num(p == std::string::npos ? 0 : static_cast<double>(p + 1));
    });
    def("RAT", 2, 2, N, true, [](Args a) {
        if (!arg(a, 0).isChar() || !arg(a, 1).isChar()) return argError("RAT");
        const std::string& n = arg(a, 0).s;
        size_t p = n.empty() ? std::string::npos : arg(a, 1).s.rfind(n);
        return num(p == std::string::npos ? 0 : static_cast<double>(p + 1));
    });
    def("STUFF", 4, 4, C, true, [](Args a) {
        if (!arg(a, 0).isChar() || !arg(a, 1).isNum() || !arg(a, 2).isNum() || !arg(a, 3).isChar())
            return argError("STUFF");
        const std::string& s = arg(a, 0).s;
        // The start is moved to offset 0 and held within the text, then the deletion is held to
        // what follows it. STUFF("ABCDE", 2, 3, "x") keeps "A", drops "BCD" and gives "AxE"; a
        // start past the end appends.
        size_t start = static_cast<size_t>(whole(arg(a, 1), 1, kMaxText)) - 1;
        if (start > s.size()) start = s.size();
        size_t del = static_cast<size_t>(whole(arg(a, 2), 0, kMaxText));
        if (del > s.size() - start) del = s.size() - start;
        return text(s.substr(0, start) + arg(a, 3).s + s.substr(start + del));
    });
    def("STRTRAN", 2, 5, C, true, [](Args a) {
        if (!arg(a, 0).isChar() || !arg(a, 1).isChar() || (!arg(a, 2).isNil() && !arg(a, 2).isChar()))
            return argError("STRTRAN");
        const std::string& s = arg(a, 0).s;
        const std::string& f = arg(a, 1).s;
        std::string rep = arg(a, 2).isChar() ? arg(a, 2).s : "";
        long first = arg(a, 3).isNum() ? whole(arg(a, 3), 1, kMaxText) : 1;
        long count = arg(a, 4).isNum() ? whole(arg(a, 4), 0, kMaxText) : kMaxText;
        // An empty search text would match at every offset without moving i forward, and the loop
        // below would not end.
        if (f.empty()) return text(s);
        std::string out;
        long seen = 0, done = 0;
        size_t i = 0;
        while (i < s.size()) {
            size_t p = s.find(f, i);
            if (p == std::string::npos) break;
            ++seen;
            out.append(s, i, p - i);
            // Matches before first are copied back unchanged but still counted in seen.
            // STRTRAN("aaaa", "a", "b", 2, 2) replaces the second and third and gives "abba".
            if (seen >= first && done < count) {
                out += rep;
                ++done;
                if (out.size() > static_cast<size_t>(kMaxText))
                    return raiseBase(EG_STROVERFLOW, "String overflow", "STRTRAN", false);
            } else {
                out += f;
            }
            // Continues after the match in the source, so matches do not overlap and the
            // replacement is not searched again.
            i = p + f.size();
        }
        out.append(s, i, std::string::npos);
        return text(std::move(out));
    });
    def("CHR", 1, 1, C, true, [](Args a) {
        if (!arg(a, 0).isNum()) return argError("CHR");
        double x = arg(a, 0).n;
        // The remainder is taken while still a double, so huge numbers never reach the cast.
        // CHR(321) gives code 65, and CHR(-1) becomes -1 + 256 = 255. Infinity and NaN give code
        // 0.
        long n = std::isfinite(x) ? static_cast<long>(std::fmod(std::trunc(x), 256.0)) : 0;
        if (n < 0) n += 256;
        return text(std::string(1, static_cast<char>(n)));
    });
    def("ASC", 1, 1, N, true, [](Args a) {
        if (!arg(a, 0).isChar()) return argError("ASC");
        const std::string& s = arg(a, 0).s;
        // Goes through unsigned char so that bytes above 127 give 128 to 255 and not negative
        // numbers.
        return num(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
    });
    // Looks at the first character alone. An argument that is empty or not text answers .F.
    // instead of raising an error.
    auto isDef = [&](const char* name, int (*test)(int)) {
        def(name, 1, 1, L, true, [test](Args a) {
            const Value& v = arg(a, 0);
            if (!v.isChar() || v.s.empty()) return logic(false);
            return logic(test(static_cast<unsigned char>(v.s[0])) != 0);
        });
    };
    isDef("ISALPHA", [](int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? 1 : 0; });
    isDef("ISDIGIT", [](int c) { return c >= '0' && c <= '9' ? 1 : 0; });
    isDef("ISUPPER", [](int c) { return c >= 'A' && c <= 'Z' ? 1 : 0; });
    isDef("ISLOWER", [](int c) { return c >= 'a' && c <= 'z' ? 1 : 0; });
    def("SOUNDEX", 1, 1, C, true, [](Args a) {
        if (!arg(a, 0).isChar()) return argError("SOUNDEX");
        return text(soundex(arg(a, 0).s));
    });
    // Turns a value into one that sorts the other way round. Each byte c becomes 256 - c, so "A"
    // (65) turns into 191 and "B" (66) into 190, which puts B first; byte 0 stays 0. Dates become
    // negative numbers, so the result type depends on the argument and is declared Nil.
    def("DESCEND", 1, 1, U, true, [](Args a) {
        const Value& v = arg(a, 0);
        switch (v.type) {
            case VType::Char:
            case VType::Memo: {
                std::string s = v.s;
                for (char& c : s) c = static_cast<char>((256 - static_cast<unsigned char>(c)) & 0xFF);
                return text(std::move(s));
            }
            case VType::Num: return num(-v.n, v.width, v.dec);
            case VType::Date: return num(-static_cast<double>(v.date));
            case VType::Logic: return logic(!v.l);
            default: return Value();
        }
    });

    // ---- numbers
    def("INT", 1, 1, N, true, [](Args a) {
        if (!arg(a, 0).isNum()) return argError("INT");
        // Cuts toward zero, so -2.7 gives -2.
        return num(std::trunc(arg(a, 0).n));
    });
    def("ROUND", 2, 2, N, true, [](Args a) {
        if (!arg(a, 0).isNum() || !arg(a, 1).isNum()) return argError("ROUND");
        // Negative places round to the left of the point: ROUND(1234, -2) gives 1200. The result
        // carries decimals only when places is positive.
        int d = static_cast<int>(whole(arg(a, 1), -15, 15));
        return num(roundHalfAway(arg(a, 0).n, d), -1, d > 0 ? d : 0);
    });
    def("ABS", 1, 1, N, true, [](Args a) {
        const Value& v = arg(a, 0);
        if (!v.isNum()) return argError("ABS");
        return num(std::fabs(v.n), v.width, v.dec);
    });
    auto minmax = [&](const char* name, bool isMax) {
        std::string nm = name;
        def(name, 2, 2, U, true, [isMax, nm](Args a) {
            const Value& x = arg(a, 0);
            const Value& y = arg(a, 1);
            // Returns the chosen argument itself, so its width and decimals come along. When both
            // are equal the first one wins. A number paired with a date is an argument error.
            if (x.isNum() && y.isNum()) return (isMax ? x.n >= y.n : x.n <= y.n) ? x : y;
            if (x.isDate() && y.isDate()) return (isMax ? x.date >= y.date : x.date <= y.date) ? x : y;
            return argError(nm);
        });
    };
    minmax("MAX", true);
    minmax("MIN", false);
    def("MOD", 2, 2, N, true, [](Args a) {
        if (!arg(a, 0).isNum() || !arg(a, 1).isNum()) return argError("MOD");
        double x = arg(a, 0).n, y = arg(a, 1).n;
        // Tested first because fmod by zero yields NaN. A handler may answer with a number of its
        // own or ask for the default, which is 0.
        if (y == 0) return raiseBase(EG_ZERODIV, "Zero divide", "MOD", true, true, num(0));
        double rem = std::fmod(x, y);
        // fmod takes the sign of the dividend, so the divisor is added when the signs differ: for
        // MOD(-7, 3) the -1 becomes 2, and for MOD(7, -3) the 1 becomes -2.
        if (rem != 0 && ((rem < 0) != (y < 0))) rem += y;  // the sign of the divisor
        int d = std::max(arg(a, 0).dec, arg(a, 1).dec);
        return num(rem, -1, d > 0 ? d : 0);
    });
    def("SQRT", 1, 1, N, false, [](Args a) {
        if (!arg(a, 0).isNum()) return argError("SQRT");
        double x = arg(a, 0).n;
        // A negative number gives 0 rather than an error. The decimals come from SETDECIMALS() at
        // each call, which is why the function is not foldable.
        return num(x > 0 ? std::sqrt(x) : 0, -1, SETDECIMALS());
    });
    def("EXP", 1, 1, N, false, [](Args a) {
        if (!arg(a, 0).isNum()) return argError("EXP");
        return num(std::exp(arg(a, 0).n), -1, SETDECIMALS());
    });
    def("LOG", 1, 1, N, false, [](Args a) {
        if (!arg(a, 0).isNum()) return argError("LOG");
        double x = arg(a, 0).n;
        // Zero and negative numbers have no logarithm; the handler may supply a number, but there
        // is no default answer.
        if (x <= 0) return raiseBase(EG_NUMERR, "Numeric error", "LOG", true, false);
        return num(std::log(x), -1, SETDECIMALS());
    });

    // ---- dates and time
    def("DATE", 0, 0, D, false, [](Args) {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        // struct tm counts years from 1900 and months from 0, hence the two corrections.
        return Value::dateOf(dateFromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
    });
    auto part = [&](const char* name, int which, int width) {
        std::string nm = name;
        def(name, 1, 1, N, true, [which, width, nm](Args a) {
            if (!arg(a, 0).isDate()) return argError(nm);
            int y, m, d;
            ymdFromDate(arg(a, 0).date, y, m, d);
            // which picks the part: 0 year, 1 month, 2 day, otherwise the weekday from 1 for
            // Sunday to 7 for Saturday. An empty date has weekday 0.
            int v = which == 0   ? y
                    : which == 1 ? m
                    : which == 2 ? d
                                 : (arg(a, 0).date > 0 ? dowOf(arg(a, 0).date) + 1 : 0);
            return num(v, width, 0);
        });
    };
    part("YEAR", 0, 5);
    part("MONTH", 1, 3);
    part("DAY", 2, 3);
    part("DOW", 3, 3);
    def("CDOW", 1, 1, C, true, [](Args a) {
        if (!arg(a, 0).isDate()) return argError("CDOW");
        int32_t d = arg(a, 0).date;
        // The test keeps the empty date from being given a weekday name; it yields an empty text.
        return text(d > 0 ? kDays[dowOf(d)] : "");
    });
    def("CMONTH", 1, 1, C, true, [](Args a) {
        if (!arg(a, 0).isDate()) return argError("CMONTH");
        int y, m, d;
        ymdFromDate(arg(a, 0).date, y, m, d);
        // The range test protects the table index when the date holds no valid month.
        return text(m >= 1 && m <= 12 ? kMonths[m - 1] : "");
    });
    def("TIME", 0, 0, C, false, [](Args) {
        // Uses the console's clock, not the system time that DATE reads. 3661 seconds print as
        // 01:01:01.
        int64_t ms = consoleClock().msOfDay();
        long s = static_cast<long>(ms / 1000);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", (s / 3600) % 24, (s / 60) % 60, s % 60);
        return text(buf);
    });
    def("SECONDS", 0, 0, N, false, [](Args) { return num(SECONDS(), -1, 2); });

    // ---- logic and misc
    def("EMPTY", 1, 1, L, true, [](Args a) {
        const Value& v = arg(a, 0);
        switch (v.type) {
            case VType::Nil: return logic(true);
            case VType::Char:
            // Tabs and line ends count as blank here, unlike in the trim functions. For the other
            // types, zero, the empty date, .F. and an array without elements are empty, while a
            // block never is.
            case VType::Memo: return logic(v.s.find_first_not_of(" \t\r\n") == std::string::npos);
            case VType::Num: return logic(v.n == 0);
            case VType::Date: return logic(v.date == 0);
            case VType::Logic: return logic(!v.l);
            case VType::Array: return logic(!v.arr || v.arr->empty());
            default: return logic(false);
        }
    });
    def(
        "INKEY", 0, 1, N, false,
        [](Args a) {
            if (a.empty() || arg(a, 0).isNil()) return num(INKEY());
            if (!arg(a, 0).isNum()) return argError("INKEY");
            try {
                return num(INKEY(arg(a, 0).n));
            } catch (const NoInputError&) {
                // Without a keyboard (a batch command) a wait without end
                // would never return: it is an error the caller can report.
                return raiseBase(EG_ARG, "INKEY(0) waits for a key, and there is no keyboard here", "INKEY",
                                 false);
            }
        },
        false);
    // Unlike INKEY just above, these two keep the default safe mark, so TYPE may run them.
    def("LASTKEY", 0, 0, N, false, [](Args) { return num(LASTKEY()); });
    def("NEXTKEY", 0, 0, N, false, [](Args) { return num(NEXTKEY()); });

    // ---- work areas
    def("RECNO", 0, 0, N, false, [](Args) { return num(RECNO(), 7, 0); });
    def("LASTREC", 0, 0, N, false, [](Args) { return num(LASTREC(), 7, 0); });
    def("RECCOUNT", 0, 0, N, false, [](Args) { return num(RECCOUNT(), 7, 0); });
    def("EOF", 0, 0, L, false, [](Args) { return logic(DBEOF()); });
    def("BOF", 0, 0, L, false, [](Args) { return logic(BOF()); });
    def("DELETED", 0, 0, L, false, [](Args) { return logic(DELETED()); });
    def("FOUND", 0, 0, L, false, [](Args) { return logic(FOUND()); });
    def("FCOUNT", 0, 0, N, false, [](Args) { return num(FCOUNT()); });
    def("FIELDNAME", 1, 1, C, false, [](Args a) {
        if (!arg(a, 0).isNum()) return argError("FIELDNAME");
        // The number is limited before the cast to int, since a double outside the range of int
        // cannot be converted.
        return text(FIELDNAME(static_cast<int>(whole(arg(a, 0), 0, 100000))));
    });
    def("FIELDGET", 1, 1, U, false, [](Args a) {
        if (!arg(a, 0).isNum()) return argError("FIELDGET");
        return FIELDGET(static_cast<int>(whole(arg(a, 0), 0, 100000)));
    });
    def("ALIAS", 0, 1, C, false, [](Args a) {
        if (!arg(a, 0).isNil() && !arg(a, 0).isNum()) return argError("ALIAS");
        return text(ALIAS(arg(a, 0).isNum() ? static_cast<int>(whole(arg(a, 0), 0, kMaxAreas)) : 0));
    });
    def("SELECT", 0, 1, N, false, [](Args a) {
        // With an alias text the answer is the area number SELECT finds for it; without an
        // argument it is the current area.
        if (arg(a, 0).isChar()) return num(SELECT(arg(a, 0).s));
        if (!arg(a, 0).isNil()) return argError("SELECT");
        return num(SELECT());
    });

    // ---- the browse's column texts: blanks on the record after the last
    def("DVB_S", 1, 1, C, false, [](Args a) {
        if (!arg(a, 0).isNum()) return argError("DVB_S");
        std::string s = STR(arg(a, 0));
        // The number is formatted even past the last record, because its length sets how many
        // blanks are returned and keeps the column width.
        if (DBEOF()) s.assign(s.size(), ' ');
        return text(std::move(s));
    });
    def("DVB_D", 1, 1, C, false, [](Args a) {
        if (!arg(a, 0).isDate()) return argError("DVB_D");
        std::string s = DTOC(arg(a, 0).date);
        if (DBEOF()) s.assign(s.size(), ' ');
        return text(std::move(s));
    });
    def("DVB_L", 1, 1, C, false, [](Args a) {
        if (!arg(a, 0).isLogic()) return argError("DVB_L");
        // Three characters in each case, so the column does not shift.
        return text(DBEOF() ? "   " : arg(a, 0).l ? ".T." : ".F.");
    });
    // A memo cell of the browse; a table whose memo file is missing says so.
    def("DVB_M", 0, 0, C, false, [](Args) {
        // All three texts are ten characters wide, matching one another in the column.
        return text(DBEOF() ? std::string(10, ' ') : currentArea().memoMissing() ? "<missing> " : "  <memo>  ");
    });

    // EVAL runs a block: code the compiler cannot see, never run by TYPE.
    FunctionDef ev;
    ev.name = "EVAL";
    ev.minArgs = 1;
    ev.safeForType = false;
    ev.fn = [](Args a) {
        const Value& b = arg(a, 0);
        if (!b.isBlock() || !b.block) return argError("EVAL");
        // The block receives the arguments after itself. Taking the subspan cannot go out of
        // range, since a first argument was just found to be a block.
        return b.block->eval(a.subspan(1));
    };
    // Registered directly because def always passes false for reenters, while a block can run any
    // code and overwrite text views that a typed parent still holds.
    put(r, std::move(ev), true);
}

}  // namespace

const FunctionEntry* findEntry(std::string_view name) {
    Registry& r = registry();
    std::string n = normName(name);
    auto it = r.find(n);
    // An exact name wins before abbreviations are tried, so STR is found although STRZERO and
    // STRTRAN begin with it.
    if (it != r.end()) return it->second.get();
    if (n.size() < 4) return nullptr;
    // The map is sorted, so names sharing a beginning stand side by side, and looking at the first
    // and its neighbour is enough. "SUBS" finds SUBSTR alone, while "LAST" meets LASTKEY and
    // LASTREC and gives null. Registering another function can therefore make an abbreviation
    // ambiguous that worked before.
    auto lo = r.lower_bound(n);
    if (lo == r.end() || lo->first.compare(0, n.size(), n) != 0) return nullptr;
    auto nx = std::next(lo);
    if (nx != r.end() && nx->first.compare(0, n.size(), n) == 0) return nullptr;  // ambiguous
    return lo->second.get();
}

void registerBuiltin(FunctionDef def) { put(registry(), std::move(def), false); }

// Merely touching the registry fills it, so repeated calls do nothing more.
void registerBuiltins() { (void)registry(); }

}  // namespace ex

// Marked as able to run arbitrary code, since nothing is known about what fn does. That holds for
// a replaced built-in as well.
void registerFunction(FunctionDef def) { ex::put(ex::registry(), std::move(def), true); }

// The pointer leads into the registry entry, so the caller must not free it, and a later
// registration under that name changes what it shows.
const FunctionDef* findFunction(std::string_view name) {
    const ex::FunctionEntry* e = ex::findEntry(name);
    return e ? &e->def : nullptr;
}

// Comes back only when the handler supplies a number, so callers return this value at once as
// their own result.
Value argError(std::string_view name) { return ex::raiseBase(EG_ARG, "Argument error", ex::normName(name)); }

}  // namespace dovrel
