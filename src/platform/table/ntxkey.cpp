// Index key encoding and comparison (see ntxkey.h for the byte forms).
#include "platform/table/ntxkey.h"

#include <cmath>
#include <cstring>

#include "platform/value/convert.h"

namespace dovrel {

// Turns values into the fixed-size byte keys an index stores and compares stored keys with a
// sought one. The type letter found here drives the rest: it picks the key size, and a seek is
// refused when it differs from the index's letter. Stored and sought numbers, dates and logicals
// share one encoder, so equal values give equal bytes.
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
            // With no width set, 2 decimals give 10 + 3 = 13, the extra place being for the point.
            if (w <= 0) w = 10 + (d > 0 ? d + 1 : 0);
            if (w > 64) w = 64;
            if (d > 15) d = 15;
            // Leaves room for a digit and the point: width 5 with 5 decimals becomes 3.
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
    // Exactly the text STR(x, size, dec) gives, so that keys agree with the
    // ones other programs compute for the same value.
    std::string s = STR(x, size, dec);
    if (!s.empty() && s[0] == '*') {
        if (std::isnan(x)) return s;  // no place in the order
        // A value too wide for the key takes the key of the largest (or the
        // most negative) value the key can hold, so the order by value
        // holds: it sorts after (before) every value that fits, and such
        // values follow one another in record order. Those keys are the
        // STR() texts 99..9.9..9 and -9..9.9..9 encoded as below.
        int d = dec < 0 ? 0 : dec;  // the decimals STR() used
        if (d > 0 && d > size - 2) d = size > 2 ? size - 2 : 0;
        const bool negative = x < 0;
        const int intPlaces = size - (d > 0 ? d + 1 : 0) - (negative ? 1 : 0);
        if (intPlaces < 1) return s;
        const char nine = negative ? static_cast<char>(44 - 9) : '9';
        std::string key = negative ? std::string(1, static_cast<char>(44 - 0)) : std::string();
        key.append(static_cast<size_t>(intPlaces), nine);
        if (d > 0) key.append(1, '.').append(static_cast<size_t>(d), nine);
        return key;
    }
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
            if (v.isLogic()) out.assign(1, v.l ? 'T' : 'F');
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
    if (type == 'N' && !std::isnan(v.n)) {
        const std::string s = STR(v.n, size, dec);
        if (!s.empty() && s[0] == '*') {
            // A value the key cannot hold is sought beyond every key of its
            // side (after the largest, before the most negative), so that
            // it is never found as another value.
            if (v.n < 0) return std::string(1, static_cast<char>(44 - 1));
            return ntxNumericKey(v.n, size, dec) + "9";
        }
    }
    return ntxEncodeKey(v, type, size, dec);
}

int ntxCompareSought(const unsigned char* key, uint16_t size, std::string_view sought) {
    const auto* s = reinterpret_cast<const unsigned char*>(sought.data());
    if (sought.size() <= size) return std::memcmp(key, s, sought.size());
    int c = std::memcmp(key, s, size);
    if (c != 0) return c;
    for (size_t i = size; i < sought.size(); ++i) {
        // The first nonblank byte decides: key "ABC" against "ABCD" gives -1, against "ABC " 0.
        if (s[i] != ' ') return s[i] > ' ' ? -1 : 1;
    }
    return 0;
}

}  // namespace dovrel
