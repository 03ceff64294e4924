// Whole reads and writes at a file offset, shared by the table, memo and
// index files.
//
// Guarantees: both retry interrupted and short transfers; pwriteAll never
// reports success for a partial write (a write of 0 bytes counts as a full
// disk, ENOSPC); preadAll reports in `got` how much the file held, so a short
// file is the caller's to judge.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace dovrel::rawio {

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

}  // namespace dovrel::rawio
