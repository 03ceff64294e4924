// Open-file-description byte-range locks (see locks.h).
#include "platform/table/locks.h"

#include <fcntl.h>
#include <time.h>

#include <cerrno>

namespace dovrel::tablelock {

namespace {
// On failure errno stays as fcntl left it; lockWithin reads it to tell a busy range from a real
// error.
bool setLock(int fd, short type, off_t start, off_t length) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    fl.l_pid = 0;  // required for OFD locks
    for (;;) {
        if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}
}  // namespace

// A read lock needs fd open for reading, a write lock needs it open for writing; otherwise fcntl
// fails with EBADF.
bool tryLock(int fd, off_t start, off_t length, bool exclusive) {
    return setLock(fd, exclusive ? F_WRLCK : F_RDLCK, start, length);
}

void unlock(int fd, off_t start, off_t length) { setLock(fd, F_UNLCK, start, length); }

bool lockWithin(int fd, off_t start, off_t length, int millis, bool exclusive) {
    struct timespec begin;
    clock_gettime(CLOCK_MONOTONIC, &begin);
    long pauseNs = 50'000;
    for (;;) {
        if (tryLock(fd, start, length, exclusive)) return true;
        // Either code means a conflicting lock; other errors would not pass by waiting.
        if (errno != EAGAIN && errno != EACCES) return false;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long waitedMs = (now.tv_sec - begin.tv_sec) * 1000LL + (now.tv_nsec - begin.tv_nsec) / 1'000'000;
        // Tested after an attempt, so millis of 0 still tries once.
        if (waitedMs >= millis) {
            errno = EAGAIN;
            return false;
        }
        struct timespec ts = {0, pauseNs};
        nanosleep(&ts, nullptr);
        // Doubling ends once the pause reaches 5 ms: 3.2 ms still becomes 6.4 ms, which then
        // stays.
        if (pauseNs < 5'000'000) pauseNs *= 2;
    }
}

}  // namespace dovrel::tablelock
