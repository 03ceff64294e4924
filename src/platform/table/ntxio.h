// Byte-level helpers of the NTX layer, shared by the page code and the bulk
// writer: little-endian field access and whole reads and writes at an
// offset, and the error object every NTX failure carries.
//
// Guarantees: preadAll and pwriteAll retry interrupted and short transfers;
// pwriteAll never reports success for a partial write (a write of 0 bytes
// counts as a full disk, ENOSPC); preadAll reports in `got` how much the
// file held, so a short file is the caller's to judge.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files/error.h"

namespace dovrel::ntxio {

inline uint16_t rd16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t rd32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void wr16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void wr32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline bool preadAll(int fd, void* buf, size_t len, uint64_t off, size_t& got) {
    got = 0;
    auto* b = static_cast<unsigned char*>(buf);
    while (got < len) {
        ssize_t r = ::pread(fd, b + got, len - got, static_cast<off_t>(off + got));
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return true;
}

inline bool pwriteAll(int fd, const void* buf, size_t len, uint64_t off) {
    const auto* b = static_cast<const unsigned char*>(buf);
    size_t done = 0;
    while (done < len) {
        ssize_t r = ::pwrite(fd, b + done, len - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(r);
    }
    return true;
}

// An error of the index driver about `file`; os is the operating-system
// code (0 when none).
inline ErrorObject ntxError(int gen, const std::string& file, const std::string& description, int os = 0) {
    ErrorObject e;
    e.GENCODE = gen;
    e.OSCODE = os;
    e.SUBSYSTEM = "DBFNTX";
    e.DESCRIPTIO = description;
    e.FILENAME = file;
    return e;
}

}  // namespace dovrel::ntxio
