// Table files built byte by byte, for tests of the table reader: a dBASE
// III-style table of any version byte, and the dialects read through a
// translation (Visual FoxPro, level 7, dBASE II). Each returns the whole
// file, header, records and end mark.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dovrel::test {

// Writes v into s at `at`, `bytes` bytes, little-endian / big-endian.
inline void le(std::string& s, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}
inline void be(std::string& s, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * (bytes - 1 - i)));
}

// One field descriptor as it is stored (flags: the Visual FoxPro byte 18).
struct Field {
    std::string name;
    char type;
    int len, dec, flags;
};

inline int recordLength(const std::vector<Field>& fields) {
    int recLen = 1;
    for (const Field& f : fields) recLen += f.len;
    return recLen;
}

// A table with the dBASE III header and 32-byte descriptors (version 0x03,
// 0x83, 0x8B, 0xF5 ...); a C field longer than 255 keeps its high byte in
// the decimals byte, as such tables do.
inline std::string dbase3Table(uint8_t version, const std::vector<Field>& fields,
                               const std::vector<std::string>& records) {
    std::string h(32, '\0');
    h[0] = static_cast<char>(version);
    h[1] = 124, h[2] = 12, h[3] = 25;
    le(h, 4, records.size(), 4);
    le(h, 8, 32 + 32 * fields.size() + 1, 2);
    le(h, 10, static_cast<uint64_t>(recordLength(fields)), 2);
    for (const Field& f : fields) {
        std::string d(32, '\0');
        std::memcpy(d.data(), f.name.data(), f.name.size());
        d[11] = f.type;
        d[16] = static_cast<char>(f.len);
        d[17] = static_cast<char>(f.type == 'C' || f.type == 'c' ? f.len >> 8 : f.dec);
        h += d;
    }
    h += '\x0D';
    for (const std::string& r : records) h += r;
    return h + '\x1A';
}

// A Visual FoxPro table of the fields and physical records given, with the
// 263-byte backlink area after the terminator.
inline std::string foxTable(const std::vector<Field>& fields, const std::vector<std::string>& records,
                            uint8_t version = 0x30) {
    std::string h(32, '\0');
    h[0] = static_cast<char>(version);
    h[1] = 124, h[2] = 12, h[3] = 25;
    le(h, 4, records.size(), 4);
    le(h, 8, 32 + 32 * fields.size() + 1 + 263, 2);
    le(h, 10, static_cast<uint64_t>(recordLength(fields)), 2);
    h[29] = 0x03;
    int at = 1;
    for (const Field& f : fields) {
        std::string d(32, '\0');
        std::memcpy(d.data(), f.name.data(), f.name.size());
        d[11] = f.type;
        le(d, 12, static_cast<uint64_t>(at), 4);
        d[16] = static_cast<char>(f.len);
        d[17] = static_cast<char>(f.dec);
        d[18] = static_cast<char>(f.flags);
        h += d;
        at += f.len;
    }
    h += '\x0D';
    h += std::string(263, '\0');
    for (const std::string& r : records) {
        EXPECT_EQ(r.size(), static_cast<size_t>(recordLength(fields)));
        h += r;
    }
    h += '\x1A';
    return h;
}

// A level 7 table: 68-byte header, 48-byte descriptors.
inline std::string level7Table(const std::vector<Field>& fields, const std::vector<std::string>& records) {
    std::string h(68, '\0');
    h[0] = static_cast<char>(0x8C);
    h[1] = 124, h[2] = 12, h[3] = 25;
    le(h, 4, records.size(), 4);
    le(h, 8, 68 + 48 * fields.size() + 1, 2);
    le(h, 10, static_cast<uint64_t>(recordLength(fields)), 2);
    std::memcpy(&h[32], "DB437US0", 8);
    for (const Field& f : fields) {
        std::string d(48, '\0');
        std::memcpy(d.data(), f.name.data(), f.name.size());
        d[32] = f.type;
        d[33] = static_cast<char>(f.len);
        d[34] = static_cast<char>(f.dec);
        h += d;
    }
    h += '\x0D';
    for (const std::string& r : records) h += r;
    return h + '\x1A';
}

// A dBASE II table: 8-byte header, 16-byte descriptors, records at 521.
inline std::string dbase2Table(const std::vector<Field>& fields, const std::vector<std::string>& records) {
    std::string h(521, '\0');
    h[0] = 0x02;
    le(h, 1, records.size(), 2);
    h[3] = 12, h[4] = 25, h[5] = 83;
    le(h, 6, static_cast<uint64_t>(recordLength(fields)), 2);
    size_t at = 8;
    for (const Field& f : fields) {
        std::memcpy(&h[at], f.name.data(), f.name.size());
        h[at + 11] = f.type;
        h[at + 12] = static_cast<char>(f.len);
        h[at + 15] = static_cast<char>(f.dec);
        at += 16;
    }
    h[at] = '\x0D';
    for (const std::string& r : records) h += r;
    return h + '\x1A';
}

}  // namespace dovrel::test
