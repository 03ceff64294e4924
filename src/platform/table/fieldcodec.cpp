// Field value encoding (see fieldcodec.h).
#include "platform/table/fieldcodec.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dovrel::fieldcodec {

Value decodeNumber(const char* p, uint32_t len, int dec) {
    // Accepts optional blanks, a sign, digits, a point, digits; ignores the
    // rest. Parsing is independent of the locale. Up to 15 significant
    // digits the value is the digits as an integer divided by a power of
    // ten, both exact, so the result is the correctly rounded double.
    static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    uint32_t i = 0;
    while (i < len && p[i] == ' ') ++i;
    bool negative = false;
    if (i < len && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
    const uint32_t start = i;
    uint64_t mant = 0;
    int digits = 0, pointAt = -1;
    for (; i < len; ++i) {
        unsigned d = static_cast<unsigned char>(p[i]) - static_cast<unsigned>('0');
        if (d < 10) {
            mant = mant * 10 + d;
            ++digits;
        } else if (p[i] == '.' && pointAt < 0) {
            pointAt = digits;
        } else {
            break;
        }
    }
    const int fraction = pointAt < 0 ? 0 : digits - pointAt;
    bool point = false;
    double x;
    if (digits <= 15) {
        x = static_cast<double>(mant) / kPow10[fraction];
    } else {
        // Long digit strings: the general conversion.
        char buf[48];
        size_t n = 0;
        point = false;
        for (uint32_t j = start; j < len && n < sizeof buf - 1; ++j) {
            char c = p[j];
            if (c >= '0' && c <= '9') {
                buf[n++] = c;
            } else if (c == '.' && !point) {
                buf[n++] = c;
                point = true;
            } else {
                break;
            }
        }
        x = 0;
        std::from_chars(buf, buf + n, x);
    }
    return Value::num(negative ? -x : x, static_cast<int>(len), dec);
}

Value decodeDate(const char* p) { return Value::dateOf(dateFromDtos(std::string_view(p, 8))); }

Value decodeLogical(char c) { return Value::logic(c == 'T' || c == 't' || c == 'Y' || c == 'y'); }

bool encodeNumber(double x, uint32_t len, int dec, char* out) {
    if (!std::isfinite(x) || dec < 0 || dec > 15 || len == 0 || len > 40) return false;
    double scaled = std::fabs(x) * std::pow(10.0, dec);
    if (scaled >= 1e19) return false;
    // Round half away from zero, treating values within a few units of the
    // last binary place of a half as the half (2.675 is 2.67499.. in binary).
    double whole = std::floor(scaled);
    double frac = scaled - whole;
    if (frac >= 0.5 - scaled * 4 * DBL_EPSILON) whole += 1;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.0f", whole);
    std::string text = digits;
    if (dec > 0) {
        if (text.size() < static_cast<size_t>(dec) + 1) text.insert(0, dec + 1 - text.size(), '0');
        text.insert(text.size() - dec, ".");
    }
    if (x < 0 && whole != 0) text.insert(0, "-");
    if (text.size() > len) return false;
    std::memset(out, ' ', len - text.size());
    std::memcpy(out + (len - text.size()), text.data(), text.size());
    return true;
}

void encodeDate(int32_t day, char* out) {
    std::string s = dateToDtos(day);
    if (s.size() != 8) s = "        ";
    std::memcpy(out, s.data(), 8);
}

uint32_t decodeBlock(const char* p, uint32_t len) {
    uint64_t v = 0;
    bool any = false;
    for (uint32_t i = 0; i < len; ++i) {
        char c = p[i];
        if (c == ' ' && !any) continue;
        if (c == ' ' || c == 0) break;  // trailing blanks or NULs end the number
        if (c < '0' || c > '9') return 0;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > 0xFFFFFFFFull) return 0;
        any = true;
    }
    return static_cast<uint32_t>(v);
}

void encodeBlock(uint32_t block, uint32_t len, char* out) {
    std::memset(out, ' ', len);
    if (block == 0) return;
    char digits[16];
    int n = std::snprintf(digits, sizeof digits, "%u", block);
    if (n <= 0 || static_cast<uint32_t>(n) > len) return;
    std::memcpy(out + len - n, digits, n);
}

}  // namespace dovrel::fieldcodec
