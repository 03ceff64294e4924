// Index key encoding and comparison (see ntxkey.h for the byte forms).
#include "platform/table/ntxkey.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dovrel {

namespace {

// STR(x, size, dec): right-aligned, exactly dec decimals, halves rounded
// away from zero, all "*" when the number does not fit.
std::string strNumber(double x, int size, int dec) {
    if (size <= 0) return std::string();
    if (dec < 0) dec = 0;
    if (dec > 15) dec = 15;
    std::string digits;
    bool negative = false;
    if (std::isfinite(x)) {
        double p = std::pow(10.0, dec);
        double scaled = std::fabs(x) * p;
        double r = std::floor(scaled + 0.5 + scaled * 4 * DBL_EPSILON);
        negative = x < 0 && r > 0;
        if (r < 1e18) {
            auto whole = static_cast<unsigned long long>(r);
            digits = std::to_string(whole);
            if (dec > 0) {
                if (digits.size() <= static_cast<size_t>(dec))
                    digits.insert(0, static_cast<size_t>(dec) + 1 - digits.size(), '0');
                digits.insert(digits.size() - static_cast<size_t>(dec), 1, '.');
            }
        } else {
            char buf[512];
            std::snprintf(buf, sizeof buf, "%.*f", dec, std::fabs(x));
            digits = buf;
        }
    } else {
        return std::string(static_cast<size_t>(size), '*');
    }
    if (negative) digits.insert(0, 1, '-');
    if (digits.size() > static_cast<size_t>(size)) return std::string(static_cast<size_t>(size), '*');
    return std::string(static_cast<size_t>(size) - digits.size(), ' ') + digits;
}

}  // namespace

char ntxKeyTypeOf(const Value& v) {
    switch (v.type) {
        case VType::Char:
        case VType::Memo: return 'C';
        case VType::Num: return 'N';
        case VType::Date: return 'D';
        case VType::Logic: return 'L';
        default: return 0;
    }
}

uint16_t ntxKeySizeOf(const Value& v, uint16_t& dec) {
    dec = 0;
    switch (ntxKeyTypeOf(v)) {
        case 'C': {
            size_t n = v.s.size();
            if (n < 1) n = 1;
            if (n > kNtxMaxKeySize) n = kNtxMaxKeySize;
            return static_cast<uint16_t>(n);
        }
        case 'N': {
            int d = v.dec < 0 ? 0 : v.dec;
            int w = v.width;
            if (w <= 0) w = 10 + (d > 0 ? d + 1 : 0);
            if (w > 64) w = 64;
            if (d > 15) d = 15;
            if (d >= w) d = w > 1 ? w - 2 : 0;
            dec = static_cast<uint16_t>(d);
            return static_cast<uint16_t>(w);
        }
        case 'D': return 8;
        case 'L': return 1;
        default: return 0;
    }
}

std::string ntxNumericKey(double x, int size, int dec) {
    std::string s = strNumber(x, size, dec);
    if (!s.empty() && s[0] == '*') return s;
    bool negative = false;
    for (char& c : s) {
        if (c == ' ') {
            c = '0';
        } else if (c == '-') {
            c = '0';
            negative = true;
        }
    }
    if (negative) {
        for (char& c : s)
            if (c >= '0' && c <= '9') c = static_cast<char>(44 - (c - '0'));
    }
    return s;
}

std::string ntxEncodeKey(const Value& v, char type, uint16_t size, uint16_t dec) {
    std::string out;
    switch (type) {
        case 'C':
            if (v.isChar()) out = v.s.substr(0, size);
            break;
        case 'N':
            if (v.isNum()) out = ntxNumericKey(v.n, size, dec);
            break;
        case 'D':
            if (v.isDate()) out = dateToDtos(v.date);
            break;
        case 'L':
            if (v.isLogic()) out = v.l ? "T" : "F";
            break;
        default: break;
    }
    out.resize(size, ' ');
    return out;
}

std::string ntxSeekKey(const Value& v, char type, uint16_t size, uint16_t dec, bool& ok) {
    ok = ntxKeyTypeOf(v) == type;
    if (!ok) return std::string();
    if (type == 'C') return v.s;
    return ntxEncodeKey(v, type, size, dec);
}

int ntxCompareSought(const unsigned char* key, uint16_t size, std::string_view sought) {
    const auto* s = reinterpret_cast<const unsigned char*>(sought.data());
    if (sought.size() <= size) return std::memcmp(key, s, sought.size());
    int c = std::memcmp(key, s, size);
    if (c != 0) return c;
    for (size_t i = size; i < sought.size(); ++i) {
        if (s[i] != ' ') return s[i] > ' ' ? -1 : 1;
    }
    return 0;
}

}  // namespace dovrel
