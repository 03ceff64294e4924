// Field value encoding (see fieldcodec.h).
#include "platform/table/fieldcodec.h"

#include "platform/value/convert.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dovrel::fieldcodec {

Value decodeNumber(const char* p, uint32_t len, int dec) {
    // One reading of a number's bytes for the whole program: the screen,
    // expressions, index keys, the export and the verifier agree on it.
    return Value::num(decodeNumericField(p, len), static_cast<int>(len), dec);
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
