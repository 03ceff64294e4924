// Whole reads and writes at a file offset, shared by the table, memo and
// index files.
//
// Guarantees: both retry interrupted and short transfers; pwriteAll never
// reports success for a partial write (a write of 0 bytes counts as a full
// disk, ENOSPC); preadAll reports in `got` how much the file held, so a short
// file is the caller's to judge.
//
// Crash testing: every step that changes a file on disk (a write, a rename,
// a truncation) first passes writeStep(). A test, or the environment
// variable DOVREL_TEST_KILL_AT=N of a test run, makes the process kill
// itself (SIGKILL, as a power cut or the OOM killer would) just before the
// Nth such step, so a crash can be placed at every point of an operation
// rather than by timing luck. Without either, writeStep() costs one test.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace dovrel::rawio {

// Steps left before the chosen kill: -1 when none is chosen (the default),
// -2 before the environment was looked at.
extern int64_t g_killCountdown;
// Reads DOVREL_TEST_KILL_AT, then counts down as writeStep does.
void firstWriteStep();
// Chooses a kill just before the nth step from now (n >= 1), or none (0).
void killAtWriteStep(int64_t n);
// Steps counted so far in this process (for tests that size their runs).
int64_t writeSteps();
extern int64_t g_writeSteps;

inline void writeStep() {
    ++g_writeSteps;
    if (g_killCountdown == -1) return;
    firstWriteStep();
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
    writeStep();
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
