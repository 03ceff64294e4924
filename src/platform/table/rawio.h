// Whole reads and writes at a file offset, shared by the table, memo and
// index files.
//
// Guarantees: both retry interrupted and short transfers; pwriteAll never
// reports success for a partial write (a write of 0 bytes counts as a full
// disk, ENOSPC); preadAll reports in `got` how much the file held, so a short
// file is the caller's to judge.
//
// Fault testing: every step that changes a file on disk (a write, a rename,
// a truncation, the making of a new file) first passes writeStep(), and goes
// on only when it answers true. Two hooks place a fault at a chosen step
// rather than by timing luck:
//   - DOVREL_TEST_KILL_AT=N (or killAtWriteStep): the process kills itself
//     (SIGKILL, as a power cut or the OOM killer would) just before its Nth
//     step;
//   - DOVREL_TEST_FAIL_AT=N[:ENOSPC|:EIO][:once|:always] (or
//     failAtWriteStep): the Nth step fails with that error (ENOSPC when not
//     given) without touching the file, and with "always" (the default)
//     every later step fails too, as on a disk that stays full or a share
//     that has gone; with "once" only the Nth does. A malformed value stops
//     the program with a message (exit status 2), so that a test never runs
//     without the fault it asked for.
// Steps are counted from the first one of the process. Without a hook,
// writeStep() costs one test.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace dovrel::rawio {

// -1 when no hook is set (the default), -2 before the environment was
// looked at, 1 when a kill or a failure is chosen.
extern int64_t g_hook;
// Steps counted so far in this process.
extern int64_t g_writeSteps;
// The hooked part of writeStep: reads the environment the first time, then
// kills or fails at the chosen step. False (errno set) when the step fails.
bool hookedWriteStep();
// Chooses a kill just before the nth step from now (n >= 1), or none (0).
void killAtWriteStep(int64_t n);
// Makes the nth step from now fail with err (n >= 1), and with always
// every step after it; n = 0 takes the failure away.
void failAtWriteStep(int64_t n, int err = ENOSPC, bool always = true);
// Reads a DOVREL_TEST_FAIL_AT value; false when it is malformed.
bool parseFailAt(const std::string& text, int64_t& n, int& err, bool& always);
// Steps counted so far in this process (for tests that size their runs).
int64_t writeSteps();

[[nodiscard]] inline bool writeStep() {
    ++g_writeSteps;
    if (g_hook == -1) return true;
    return hookedWriteStep();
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
    if (!writeStep()) return false;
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

// Cuts or extends the file to len bytes, as a write step.
inline bool truncateAt(int fd, uint64_t len) {
    if (!writeStep()) return false;
    return ::ftruncate(fd, static_cast<off_t>(len)) == 0;
}

}  // namespace dovrel::rawio
