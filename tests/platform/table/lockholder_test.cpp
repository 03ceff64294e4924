// Reading the kernel's lock lists (/proc/locks, fdinfo "lock:" lines) and
// finding the process of this computer that holds a refused lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/table/locks.h"
#include "support/testenv.h"

namespace dovrel {
namespace {

using tablelock::parseLockLine;

TEST(LockLines, TheKernelsLinesAreRead) {
    auto ofd = parseLockLine("1: OFDLCK  ADVISORY  WRITE -1 00:2f:12345 1000000001 1000000001");
    ASSERT_TRUE(ofd);
    EXPECT_EQ(ofd->kind, "OFDLCK");
    EXPECT_TRUE(ofd->write);
    EXPECT_EQ(ofd->pid, -1);
    EXPECT_EQ(ofd->major, 0u);
    EXPECT_EQ(ofd->minor, 0x2fu);
    EXPECT_EQ(ofd->inode, 12345u);
    EXPECT_EQ(ofd->start, 1000000001u);
    EXPECT_EQ(ofd->end, 1000000001u);
    // The fdinfo form has the same fields behind "lock:" and a tab. Device numbers are hex, so fd
    // reads as 253, and an end of EOF becomes the largest 64-bit value.
    auto posix = parseLockLine("lock:\t2: POSIX  ADVISORY  READ 4711 fd:01:99 2147483647 EOF");
    ASSERT_TRUE(posix);
    EXPECT_FALSE(posix->write);
    EXPECT_EQ(posix->pid, 4711);
    EXPECT_EQ(posix->major, 0xfdu);
    EXPECT_EQ(posix->end, ~0ULL);
    // Each of these is refused whole: an empty line, a waiter marked by the arrow, a device
    // without its inode, a start that is not a number, and a line that ends after the mode.
    for (const char* bad :
         {"", "3: -> POSIX  ADVISORY  WRITE 12 08:02:5 0 0", "4: OFDLCK ADVISORY WRITE -1 08:02 1 1",
          "5: OFDLCK ADVISORY WRITE -1 08:02:7 x 1", "6: FLOCK ADVISORY WRITE"})
        EXPECT_FALSE(parseLockLine(bad)) << bad;
}

// A process holding an open-file-description lock is found through the
// lists; once it has let go, nobody is named.
TEST(LockHolders, AnOfdLockOfAnotherProcessIsTracedToIt) {
    test::TempDir dir;
    const std::string path = (dir / "t.dbf").string();
    std::ofstream(path) << "x";
    // The child reports over ready and then waits on done, so its lock stands for as long as the
    // parent keeps done open.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(done[1]);
        const int fd = ::open(path.c_str(), O_RDWR);
        const char ok = fd >= 0 && tablelock::tryLock(fd, tablelock::kLockBase + 7, 1, true) ? '1' : '0';
        (void)!write(ready[1], &ok, 1);
        char c;
        (void)!read(done[0], &c, 1);
        // _exit leaves without running the rest of the tests or the destructors a second time in
        // the child.
        _exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    // Opened after the fork, so this is an open file description of its own, apart from the one
    // that owns the lock.
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    auto holder = tablelock::holderOf(fd, tablelock::kLockBase, tablelock::kFileLockLength, true);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->pid, child);
    EXPECT_FALSE(holder->program.empty());
    EXPECT_FALSE(tablelock::holderOf(fd, tablelock::kLockBase + 8, 1, true)) << "a free byte has no holder";
    ::close(done[1]);
    int status = 0;
    waitpid(child, &status, 0);
    // The child's exit closed its descriptor and so released the lock; asking before waitpid
    // returned could still find it.
    EXPECT_FALSE(tablelock::holderOf(fd, tablelock::kLockBase + 7, 1, true));
    ::close(fd);
    ::close(ready[0]);
}

}  // namespace
}  // namespace dovrel
