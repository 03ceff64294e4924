// Byte-level helpers of the NTX layer, shared by the page code and the bulk
// writer: little-endian field access, whole reads and writes at an offset
// (rawio.h), and the error object every NTX failure carries.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files/error.h"
#include "platform/table/rawio.h"

namespace dovrel::ntxio {

inline uint16_t rd16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t rd32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void wr16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void wr32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

using rawio::preadAll;
using rawio::pwriteAll;

// An error of the index driver about `file`; os is the operating-system
// code (0 when none).
inline ErrorObject ntxError(int gen, const std::string& file, const std::string& description, int os = 0) {
    return dbfntxError(gen, description).file(file).os(os);
}

}  // namespace dovrel::ntxio
