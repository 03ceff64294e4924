// Recognising the file system under a file and the mount options that
// defeat shared use: statfs kinds, mountinfo lines as the kernel writes
// them, the risky options of NFS and SMB mounts, and the facts for a file
// on the memory file system and under the test switch.
#include "platform/files/mounts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/testenv.h"

namespace dovrel {
namespace {

// Several numbers share one name, and "local" stands for more than one file system, so a name
// cannot be turned back into a number. The names are C strings and are compared by content, not by
// pointer.
TEST(Mounts, StatfsTypesAreNamed) {
    struct Case {
        uint64_t magic;
        const char* name;
    } cases[] = {
        {0x6969, "NFS"},      {0x517B, "SMB"},       {0xFF534D42, "SMB"}, {0xFE534D42, "SMB"},
        {0x65735546, "FUSE"}, {0x01021994, "local"}, {0xEF53, "local"},   {0x9123683E, "local"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(fileSystemName(fileSystemKindOf(c.magic)), c.name) << std::hex << c.magic;
}

TEST(Mounts, MountinfoLinesAreFoundByDevice) {
    // The lines carry one, two or no fields such as shared:20 before the lone dash, so the type
    // and the last options have to be found from the dash and not by counting from the left.
    const std::string info =
        "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
        "40 22 0:45 / /mnt/share rw,relatime shared:20 master:3 - nfs srv:/export "
        "rw,vers=3,rsize=1048576,nolock,local_lock=all,addr=10.0.0.1\n"
        "41 22 0:46 /sub /mnt/with\\040blank rw - cifs //srv/data rw,cache=loose,vers=3.0\n"
        "42 22 0:47 / /mnt/short rw - \n"
        "43 22 0:46 /sub /mnt/again ro - cifs //srv/data rw,cache=loose,vers=3.0\n";
    auto nfs = findMount(info, 0, 45);
    ASSERT_TRUE(nfs);
    EXPECT_EQ(nfs->mountPoint, "/mnt/share");
    EXPECT_EQ(nfs->fsType, "nfs");
    // The mount's own options come first and those after the dash are joined on, which is why rw
    // appears twice. The nolock that matters here stands in the second part.
    EXPECT_EQ(nfs->options, "rw,relatime,rw,vers=3,rsize=1048576,nolock,local_lock=all,addr=10.0.0.1");
    auto cifs = findMount(info, 0, 46);  // two mounts of one device: the last
    ASSERT_TRUE(cifs);
    EXPECT_EQ(cifs->mountPoint, "/mnt/again");
    // Nothing follows the dash, so there is no type to report and the answer is empty, not a
    // half-filled mount.
    EXPECT_EQ(findMount(info, 0, 47), std::nullopt);  // a cut line
    EXPECT_EQ(findMount(info, 8, 20), std::nullopt);  // 8:2 is not 8:20
    EXPECT_EQ(findMount("", 0, 45), std::nullopt);
    // The kernel writes a blank in a path as a backslash and octal 040, which is 32. It has to be
    // turned back into a blank to give the real mount point.
    auto blank = findMount("41 22 0:46 /sub /mnt/with\\040blank rw - cifs //srv/data rw\n", 0, 46);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->mountPoint, "/mnt/with blank");
}

TEST(Mounts, OptionsThatDefeatSharedUseAreNamed) {
    const FileSystemKind nfs = FileSystemKind::Nfs, smb = FileSystemKind::Smb;
    // The same word is judged by the kind of file system: nolock counts for NFS and is ignored for
    // SMB and local files. A risky option is returned with its value, as in local_lock=posix.
    struct Case {
        FileSystemKind kind;
        const char* options;
        const char* risky;  // "" for none
    } cases[] = {
        {nfs, "rw,vers=4.2,local_lock=none,addr=1.2.3.4", ""},
        {nfs, "rw,vers=3,nolock,addr=1.2.3.4", "nolock"},
        {nfs, "rw,vers=3,local_lock=all", "local_lock=all"},
        {nfs, "rw,vers=3,local_lock=posix", "local_lock=posix"},
        {nfs, "rw,vers=3,local_lock=flock", ""},  // flock locks: Dovrel takes none
        {nfs, "rw,nolockd", ""},                  // a whole word only
        {smb, "rw,vers=3.1.1,cache=strict,uid=0", ""},
        {smb, "rw,cache=loose", "cache=loose"},
        {smb, "rw,cache=singleclient", "cache=singleclient"},
        {smb, "rw,cache=ro", "cache=ro"},
        {smb, "rw,nobrl,cache=strict", "nobrl"},
        {smb, "rw,nolock", ""},  // an NFS word means nothing to SMB
        {FileSystemKind::Local, "rw,nolock,cache=loose", ""},
        {FileSystemKind::Fuse, "rw,nobrl", ""},
    };
    for (const Case& c : cases) {
        auto [option, risk] = lockRiskOf(c.kind, c.options);
        EXPECT_EQ(option, c.risky) << c.options;
        // The option and its explanation come as a pair: both filled or both empty.
        EXPECT_EQ(risk.empty(), option.empty()) << c.options;
    }
    // Only a fragment of each explanation is checked, enough to show that NFS and SMB options get
    // different reasons.
    EXPECT_NE(lockRiskOf(nfs, "nolock").second.find("locks stay on this computer"), std::string::npos);
    EXPECT_NE(lockRiskOf(smb, "cache=loose").second.find("hold writes back"), std::string::npos);
}

class MountFactsTest : public ::testing::Test {
protected:
    // The variable overrides what is found for a file and lives in the whole process, so a value
    // left by the shell or another test must be gone before and after each test.
    void SetUp() override { unsetenv("DOVREL_TEST_MOUNT"); }
    void TearDown() override { unsetenv("DOVREL_TEST_MOUNT"); }
    // Returns an open descriptor that the caller must close, or -1 on failure. The writing stream
    // is closed before the open, so the file already holds its one byte.
    int openFile(const test::TempDir& dir) {
        const std::string path = (dir / "t.dbf").string();
        std::ofstream(path) << "x";
        return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
};

TEST_F(MountFactsTest, AFileOnTheMemoryFileSystemIsLocal) {
    test::TempDir shm(true);
    const int fd = openFile(shm);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    const MountFacts f = mountFactsOf(fd);
    ::close(fd);
    EXPECT_EQ(f.kind, FileSystemKind::Local);
    // Both values come from the same open descriptor, so the device must be that of the file
    // itself.
    EXPECT_EQ(f.device, st.st_dev);
    EXPECT_TRUE(f.riskyOption.empty());
}

TEST_F(MountFactsTest, TheTestSwitchStandsInForTheFileSystem) {
    test::TempDir dir;
    const int fd = openFile(dir);
    ASSERT_GE(fd, 0);
    // The forced text is a type word, then a colon and the options. The options may be empty, as
    // in "fuse:", or left out with the colon, as in "local"; nfs and nfs4 give the same kind.
    struct Case {
        const char* forced;
        FileSystemKind kind;
        const char* risky;
    } cases[] = {
        {"nfs:rw,vers=3,nolock", FileSystemKind::Nfs, "nolock"},
        {"nfs4:rw,vers=4.2", FileSystemKind::Nfs, ""},
        {"smb:rw,cache=loose", FileSystemKind::Smb, "cache=loose"},
        {"fuse:", FileSystemKind::Fuse, ""},
        {"local", FileSystemKind::Local, ""},
    };
    for (const Case& c : cases) {
        // The last argument replaces the value of the case before. The descriptor stays the same
        // throughout, so the variable has to be read on every call and an answer kept per file
        // would fail here.
        setenv("DOVREL_TEST_MOUNT", c.forced, 1);
        const MountFacts f = mountFactsOf(fd);
        EXPECT_EQ(f.kind, c.kind) << c.forced;
        EXPECT_EQ(f.riskyOption, c.risky) << c.forced;
    }
    // A word that names no file system is ignored: the file's own is found.
    setenv("DOVREL_TEST_MOUNT", "ext9:nolock", 1);
    // The forced text carried nolock, so an empty option shows that its options were dropped
    // together with the unknown word.
    EXPECT_TRUE(mountFactsOf(fd).riskyOption.empty());
    ::close(fd);
}

}  // namespace
}  // namespace dovrel
