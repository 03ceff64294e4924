// Byte-range locks on table files, as open-file-description locks
// (F_OFD_SETLK): they belong to one open of the file, so two work areas of
// one process conflict exactly as two processes do, and closing another
// descriptor of the same file never drops them.
//
// Lock bytes lie far beyond the data, at the offsets the xBase family uses:
//   header / append lock   1 byte  at 1,000,000,000
//   record lock            1 byte  at 1,000,000,000 + record number
//   file lock (FLOCK)      1,000,000,000 bytes from 1,000,000,000
//   shared/exclusive open  1 byte  at 0x7FFFFFFF: every shared open holds a
//                          read lock there, an exclusive open a write lock
// A table's data must therefore stay below 1,000,000,000 bytes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace dovrel::tablelock {

inline constexpr off_t kLockBase = 1000000000;
inline constexpr off_t kFileLockLength = 1000000000;
inline constexpr off_t kOpenModeByte = 0x7FFFFFFF;
inline constexpr off_t kDataLimit = 1000000000;
// A user waiting for the file lock holds a shared lock on this byte, just
// past the file lock's range, where no program of the family locks: while
// another open holds it, Dovrel takes no new record locks on the table, so
// the holders finish and the waiter gets in. Other programs ignore it.
inline constexpr off_t kFileLockWaitByte = kLockBase + kFileLockLength;

// Non-blocking attempt; false when another open holds a conflicting lock
// (errno tells why).
bool tryLock(int fd, off_t start, off_t length, bool exclusive);
void unlock(int fd, off_t start, off_t length);
// Whether another open holds any lock on the range (one that would refuse
// an exclusive lock to fd).
bool holdsAny(int fd, off_t start, off_t length);
// Waits for the lock for up to `millis` milliseconds (for short critical
// sections such as memo block allocation and appending), sleeping between
// attempts with a pause that grows from 50 microseconds to 5 milliseconds,
// so a busy lock costs no processor time. False when another open still
// holds it (errno EAGAIN) or the attempt failed otherwise.
// A shared (read) lock when not exclusive: it waits only for writers.
bool lockWithin(int fd, off_t start, off_t length, int millis, bool exclusive = true);

// A process of this computer holding a lock: its id and program name.
struct LockHolder {
    pid_t pid = 0;
    std::string program;
};
// Who holds a lock that refuses [start, start + length) to fd now (taken
// exclusive or not): a process of this computer when one can be found,
// else nullopt (a holder on another computer, a process this user may not
// look into, or nothing held any more). Open-file-description locks name
// no process, so the holder is looked for in /proc/locks and the
// processes' /proc/PID/fdinfo; classic locks name their process.
std::optional<LockHolder> holderOf(int fd, off_t start, off_t length, bool exclusive);
// The same for the shared/exclusive-open byte of the file at path, which
// this process need not have open.
std::optional<LockHolder> openHolderOf(const std::string& path, bool exclusive);

// One lock of /proc/locks or of a "lock:" line of fdinfo, as the kernel
// writes it: "1: OFDLCK  ADVISORY  WRITE -1 08:02:1234 1000000001 1000000001"
// (device major and minor in hex, then the inode; the end is "EOF" for a
// lock to the end of the file). Lines of waiters ("->") are not locks.
struct LockLine {
    std::string kind;  // POSIX, OFDLCK, FLOCK, ...
    bool write = false;
    long pid = 0;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    unsigned long long start = 0, end = 0;  // inclusive; end ~0 for EOF
};
std::optional<LockLine> parseLockLine(std::string_view line);

}  // namespace dovrel::tablelock
