// Number and date text: STR/STRZERO with decimal half-away rounding and
// asterisks on overflow, VAL, DTOC/CTOD under the date settings, the
// display text of values and the reading of numeric field bytes. STR makes
// the digits of ordinary numbers from the rounded integer itself; numbers
// too large for that are printed by the C library, with the same result.
#include "platform/value/convert.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/value/valueset.h"

namespace dovrel {
namespace {

const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

double pow10i(int n) {
    if (n >= 0 && n <= 22) return kPow10[n];
    return std::pow(10.0, n);
}

// Digits of the integer part of |x| (at least 1).
int integerDigits(double x) {
    x = std::fabs(x);
    int d = 1;
    while (x >= 10.0 && d < 400) {
        x /= 10.0;
        ++d;
    }
    return d;
}

}  // namespace

namespace {

// |x| scaled by 10^decimals (divided for negative decimals) and rounded
// half away from zero: the count of units of the last place. False when
// there is nothing to round (not finite, more than 15 decimals, or no
// fraction left at that scale).
bool roundedUnits(double x, int decimals, double& units) {
    if (!std::isfinite(x)) return false;
    if (decimals > 15) return false;
    double p = pow10i(decimals < 0 ? -decimals : decimals);
    double a = std::fabs(x);
    double y = decimals >= 0 ? a * p : a / p;
    if (y >= 4.5e15) return false;  // no fraction left to round
    // A relative tolerance lets 2.675 (2.67499.. in binary) round up.
    units = std::floor(y + 0.5 + y * 4e-16);
    return true;
}

// clang-format off
const uint64_t kPow10Int[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull,
                              100000000ull, 1000000000ull, 10000000000ull, 100000000000ull,
                              1000000000000ull, 10000000000000ull, 100000000000000ull,
                              1000000000000000ull};
// clang-format on

// Below this many units the double nearest units / 10^decimals lies within
// less than half a unit of it, so the library's exact printing of that
// double gives exactly these digits: the digits can be made from the
// integer directly.
constexpr double kExactUnits = 4e15;

}  // namespace

double roundHalfAway(double x, int decimals) {
    double units = 0;
    if (!roundedUnits(x, decimals, units)) return x;
    double p = pow10i(decimals < 0 ? -decimals : decimals);
    double r = decimals >= 0 ? units / p : units * p;
    return x < 0 ? -r : r;
}

std::string formatFixedByLibrary(double n, int width, int decimals) {
    if (width < 1) return "";
    if (width > 255) width = 255;
    if (decimals < 0) decimals = 0;
    if (decimals > 0 && decimals > width - 2) decimals = width > 2 ? width - 2 : 0;
    if (!std::isfinite(n)) return std::string(static_cast<size_t>(width), '*');
    double r = roundHalfAway(n, decimals);
    if (r == 0) r = 0;  // no "-0"
    if (std::fabs(r) >= 1e300) return std::string(static_cast<size_t>(width), '*');
    char buf[400];
    int len = std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, r);
    if (len < 0 || len > width) return std::string(static_cast<size_t>(width), '*');
    return std::string(buf, static_cast<size_t>(len));
}

int defaultStrWidth(const Value& n) {
    if (n.width > 0) return n.width;
    int dec = n.dec > 0 ? n.dec : 0;
    double r = roundHalfAway(n.n, dec);
    int digits = integerDigits(r) + (r < 0 ? 1 : 0);
    int w = digits > 10 ? digits : 10;
    return dec > 0 ? w + 1 + dec : w;
}

std::string STR(double n, int width, int decimals) {
    if (width < 1) return "";
    if (width > 255) width = 255;
    if (decimals < 0) decimals = 0;
    if (decimals > 0 && decimals > width - 2) decimals = width > 2 ? width - 2 : 0;
    double units = 0;
    if (!roundedUnits(n, decimals, units) || units >= kExactUnits) return formatFixedByLibrary(n, width, decimals);
    // Digits from the right: the decimals, the point, the integer part
    // (at least one digit), the sign when the rounded value is not zero.
    uint64_t k = static_cast<uint64_t>(units);
    char buf[40];
    char* end = buf + sizeof buf;
    char* p = end;
    uint64_t whole = k / kPow10Int[decimals];
    uint64_t frac = k % kPow10Int[decimals];
    for (int i = 0; i < decimals; ++i) {
        *--p = static_cast<char>('0' + frac % 10);
        frac /= 10;
    }
    if (decimals > 0) *--p = '.';
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (n < 0 && k != 0) *--p = '-';
    const int len = static_cast<int>(end - p);
    if (len > width) return std::string(static_cast<size_t>(width), '*');
    std::string out(static_cast<size_t>(width - len), ' ');
    out.append(p, static_cast<size_t>(len));
    return out;
}

std::string STR(const Value& n) {
    if (!n.isNum()) return "";
    return STR(n.n, defaultStrWidth(n), n.dec > 0 ? n.dec : 0);
}

std::string STRZERO(double n, int width, int decimals) {
    std::string s = STR(n, width, decimals);
    if (s.empty() || s[0] == '*') return s;
    size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return s;
    bool neg = s[first] == '-';
    for (size_t i = 0; i < first; ++i) s[i] = '0';
    if (neg) {
        s[first] = '0';
        s[0] = '-';
    }
    return s;
}

Value VAL(std::string_view t) {
    size_t i = 0, n = t.size();
    while (i < n && (t[i] == ' ' || t[i] == '\t')) ++i;
    size_t start = i;
    bool neg = false;
    if (i < n && (t[i] == '-' || t[i] == '+')) {
        neg = t[i] == '-';
        ++i;
    }
    double mant = 0;
    int dec = 0;
    bool point = false, digits = false;
    std::string num;
    for (; i < n; ++i) {
        char c = t[i];
        if (c >= '0' && c <= '9') {
            num += c;
            digits = true;
            if (point) ++dec;
        } else if (c == '.' && !point) {
            num += c;
            point = true;
        } else {
            break;
        }
    }
    if (digits) std::from_chars(num.data(), num.data() + num.size(), mant);
    int len = static_cast<int>(i - start);
    int width = len < 3 ? 3 : len;
    if (dec > 0 && width < dec + 2) width = dec + 2;
    if (!digits) {
        width = 3;
        dec = 0;
    }
    if (width > 255) width = 255;
    if (dec > 15) dec = 15;
    return Value::num(neg ? -mant : mant, width, dec);
}

std::string DTOC(int32_t date) {
    std::string pic = SETDATEFMT();
    int y = 0, m = 0, d = 0;
    if (date > 0) ymdFromDate(date, y, m, d);
    std::string out;
    out.reserve(pic.size());
    // Digits made by hand: a listing formats a date per record.
    auto digits = [&out](int v, int places) {
        char buf[16];
        if (v < 0) {
            std::snprintf(buf, sizeof buf, "%0*d", places, v);
            out += buf;
            return;
        }
        for (int k = places - 1; k >= 0; --k, v /= 10) buf[k] = static_cast<char>('0' + v % 10);
        out.append(buf, static_cast<size_t>(places));
    };
    for (size_t i = 0; i < pic.size();) {
        if (pic.compare(i, 4, "YYYY") == 0) {
            if (date > 0)
                digits(y % 10000, 4);
            else
                out += "    ";
            i += 4;
        } else if (pic.compare(i, 2, "YY") == 0 || pic.compare(i, 2, "MM") == 0 || pic.compare(i, 2, "DD") == 0) {
            int v = pic[i] == 'Y' ? y % 100 : pic[i] == 'M' ? m : d;
            if (date > 0)
                digits(v, 2);
            else
                out += "  ";
            i += 2;
        } else {
            out += pic[i++];
        }
    }
    return out;
}

int32_t CTOD(std::string_view text) {
    std::string pic = SETDATEFMT();
    // The order of the three parts in the picture.
    char order[3];
    int k = 0;
    for (size_t i = 0; i < pic.size() && k < 3;) {
        char c = pic[i];
        if (c == 'Y' || c == 'M' || c == 'D') {
            order[k++] = c;
            while (i < pic.size() && pic[i] == c) ++i;
        } else {
            ++i;
        }
    }
    if (k != 3) return 0;
    int part[3] = {0, 0, 0};
    int partDigits[3] = {0, 0, 0};
    int got = 0;
    size_t i = 0, n = text.size();
    while (got < 3) {
        while (i < n && (text[i] < '0' || text[i] > '9')) {
            // Only blanks and separators may stand between the parts.
            char c = text[i];
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 0;
            ++i;
        }
        if (i >= n) break;
        int v = 0, digits = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            if (digits < 6) v = v * 10 + (text[i] - '0');
            ++digits;
            ++i;
        }
        if (digits > 4) return 0;
        part[got] = v;
        partDigits[got] = digits;
        ++got;
    }
    if (got < 3) return 0;
    int y = 0, m = 0, d = 0;
    for (int j = 0; j < 3; ++j) {
        if (order[j] == 'Y') {
            y = part[j];
            if (partDigits[j] <= 2) {
                int epoch = SETEPOCH();
                y += epoch / 100 * 100;
                if (y < epoch) y += 100;
            }
        } else if (order[j] == 'M') {
            m = part[j];
        } else {
            d = part[j];
        }
    }
    return dateFromYmd(y, m, d);
}

std::string DTO_STRING(const Value& v) {
    switch (v.type) {
        case VType::Nil: return "NIL";
        case VType::Char: return v.s;
        case VType::Memo: return "<memo field>";
        case VType::Num: return STR(v);
        case VType::Date: return DTOC(v.date);
        case VType::Logic: return v.l ? ".T." : ".F.";
        default: return "";
    }
}

bool numericFieldIsStrText(const char* p, uint32_t len, int dec) {
    if (len == 0 || len > 255 || dec < 0 || (dec > 0 && static_cast<uint32_t>(dec) + 2 > len)) return false;
    auto digit = [](char c) { return static_cast<unsigned char>(c - '0') <= 9; };
    // From the right: the decimals and the point, the integer digits, a
    // sign, then nothing but blanks.
    uint32_t i = len;
    bool nonZero = false;
    if (dec > 0) {
        for (int j = 0; j < dec; ++j) {
            const char c = p[--i];
            if (!digit(c)) return false;
            nonZero |= c != '0';
        }
        if (p[--i] != '.') return false;
    }
    const uint32_t intEnd = i;
    while (i > 0 && digit(p[i - 1])) {
        --i;
        nonZero |= p[i] != '0';
    }
    const uint32_t intDigits = intEnd - i;
    if (intDigits == 0 || (intDigits > 1 && p[i] == '0')) return false;
    if (intDigits + static_cast<uint32_t>(dec) > 15) return false;
    const bool neg = i > 0 && p[i - 1] == '-';
    if (neg) --i;
    while (i > 0)
        if (p[--i] != ' ') return false;
    return !neg || nonZero;  // "-0.00" prints without its sign
}

double decodeNumericField(const char* p, uint32_t len, NumericRead* how) {
    NumericRead form = NumericRead::Number;
    double x = 0;
    uint32_t i = 0;
    while (i < len && p[i] == ' ') ++i;
    const uint32_t start = i;
    bool neg = false;
    if (i < len && (p[i] == '-' || p[i] == '+')) {
        neg = p[i] == '-';
        ++i;
    }
    // The common case in one pass: digits, a point, digits, at most 15
    // significant ones, so the value is an exact integer divided by an
    // exact power of ten and the result the correctly rounded double.
    uint64_t mant = 0;
    int sig = 0, dec = 0;
    bool point = false, any = false;
    for (; i < len; ++i) {
        char c = p[i];
        if (c >= '0' && c <= '9') {
            any = true;
            mant = mant * 10 + static_cast<uint64_t>(c - '0');
            if (mant) ++sig;
            if (point) ++dec;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // An exponent counts only with a digit before it and one in it.
    uint32_t end = i;
    bool exponent = false;
    if (any && i < len && (p[i] == 'e' || p[i] == 'E')) {
        uint32_t k = i + 1;
        if (k < len && (p[k] == '-' || p[k] == '+')) ++k;
        const uint32_t digitsAt = k;
        while (k < len && p[k] >= '0' && p[k] <= '9') ++k;
        if (k > digitsAt) {
            exponent = true;
            end = k;
        }
    }
    uint32_t rest = end;
    while (rest < len && p[rest] == ' ') ++rest;
    if (!any) {
        uint32_t stars = start;
        while (stars < len && p[stars] == '*') ++stars;
        form = start == len                    ? NumericRead::Blank
               : stars > start && stars == len ? NumericRead::Stars
                                               : NumericRead::Junk;
    } else {
        if (rest < len) form = NumericRead::Partial;
        if (sig <= 15 && !exponent) {
            x = static_cast<double>(mant);
            if (dec > 0) x /= pow10i(dec);
        } else {
            // Long digit strings and the exponent form: the library's
            // correctly rounded conversion of exactly the text read.
            const char* b = p + start + (p[start] == '-' || p[start] == '+' ? 1 : 0);
            const char* e = p + end;
            auto r = std::from_chars(b, e, x, std::chars_format::general);
            if (r.ec != std::errc() || !std::isfinite(x)) {
                x = 0;
                form = NumericRead::Junk;
            } else if (r.ptr != e) {
                form = NumericRead::Partial;
            }
        }
        if (neg) x = -x;
    }
    if (how) *how = form;
    return x;
}

double decodeNumericField(const char* p, uint32_t len, bool& ok) {
    NumericRead how;
    const double x = decodeNumericField(p, len, &how);
    ok = how == NumericRead::Number || how == NumericRead::Blank;
    return x;
}

std::string numericFieldText(const char* p, uint32_t len, int dec) {
    if (numericFieldIsStrText(p, len, dec)) return std::string(p, len);
    NumericRead how;
    const double x = decodeNumericField(p, len, &how);
    if (how == NumericRead::Number || how == NumericRead::Blank) {
        std::string s = STR(x, static_cast<int>(len), dec);
        if (s.size() == len && s.find('*') == std::string::npos) return s;
    }
    return std::string(p, len);
}

}  // namespace dovrel
