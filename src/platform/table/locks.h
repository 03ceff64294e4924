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

namespace dovrel::tablelock {

inline constexpr off_t kLockBase = 1000000000;
inline constexpr off_t kFileLockLength = 1000000000;
inline constexpr off_t kOpenModeByte = 0x7FFFFFFF;
inline constexpr off_t kDataLimit = 1000000000;

// Non-blocking attempt; false when another open holds a conflicting lock
// (errno tells why).
bool tryLock(int fd, off_t start, off_t length, bool exclusive);
void unlock(int fd, off_t start, off_t length);
// Waits for the lock for up to `millis` milliseconds (for short critical
// sections such as memo block allocation and appending), sleeping between
// attempts with a pause that grows from 50 microseconds to 5 milliseconds,
// so a busy lock costs no processor time. False when another open still
// holds it (errno EAGAIN) or the attempt failed otherwise.
// A shared (read) lock when not exclusive: it waits only for writers.
bool lockWithin(int fd, off_t start, off_t length, int millis, bool exclusive = true);

}  // namespace dovrel::tablelock
