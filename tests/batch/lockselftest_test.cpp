// `dovrel --lock-selftest DIR` run as users run it: on a local folder every
// check holds; under a double that keeps each process's locks to itself
// the failing checks are named and the status says so; wrong words are
// refused. The scratch table never stays behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/subprocess.h"
#include "support/testenv.h"

namespace dovrel {
namespace {

namespace fs = std::filesystem;

std::string dovrelProgram() { return (test::binaryDir() / "dovrel").string(); }

// Counts every kind of entry, hidden ones too, and throws if the folder itself is gone, so a run
// that deleted its folder fails the test as well.
bool empty(const fs::path& dir) { return fs::is_empty(dir); }

// These must match the program's printed wording letter for letter. The tests put "ok" and six
// spaces in front, the same eight columns that "FAILED" and two spaces take.
const char* const kChecks[] = {
    "record lock excludes the other process and is seen at once",
    "file lock excludes the other process and is seen at once",
    "append lock excludes the other process and is seen at once",
    "a record written by one process is read by the other after the lock",
    "exclusive open excludes the other process and is seen at once",
};

TEST(LockSelftest, EveryCheckHoldsOnALocalFolder) {
    test::TempDir dir;
    // Starts at a value no test expects, so a status that was never filled in cannot pass for
    // success.
    int status = -1;
    const std::string out = test::runProgram({dovrelProgram(), "--lock-selftest", dir.path().string()}, status);
    EXPECT_EQ(status, 0) << out;
    // The line end is part of the match, so a check that prints anything after its name does not
    // count as held here.
    for (const char* check : kChecks)
        EXPECT_NE(out.find(std::string("ok      ") + check + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("FAILED"), std::string::npos) << out;
    EXPECT_TRUE(empty(dir.path()));
}

// Sets an environment variable for one scope.
class EnvFor {
public:
    // Only the pointer to the name is kept, so the name must outlive the object; the callers pass
    // literals. The old value is copied before setenv, which may invalidate what getenv returned.
    EnvFor(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    // An empty old_ stands for no earlier value, and the variable is then removed.
    ~EnvFor() {
        if (old_.empty())
            unsetenv(name_);
        else
            setenv(name_, old_.c_str(), 1);
    }

private:
    const char* name_;
    std::string old_;
};

TEST(LockSelftest, LocksNotSharedBetweenProcessesFailWithTheCheckNamed) {
    test::TempDir dir;
    // Options already set are kept and the new one is joined with a colon: "a=1" becomes
    // "a=1:verify_asan_link_order=0", while an empty value gives the option alone.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    // The double is loaded ahead of the sanitizer's run-time in that build.
    EnvFor asanOrder("ASAN_OPTIONS", asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0");
    // The loader reads this when a program starts, so it acts on the child processes and not on
    // the test already running.
    EnvFor preload("LD_PRELOAD", DOVREL_UNSHARED_LOCKS);
    int status = -1;
    const std::string out =
        test::runProgram({dovrelProgram(), "--lock-selftest", dir.path().string()}, status, test::Stderr::Merge);
    EXPECT_EQ(status, 2) << out;
    // This check is matched with its reason up to the line end; the ones below only by how their
    // lines begin.
    EXPECT_NE(out.find("FAILED  record lock excludes the other process and is seen at once: the second process "
                       "locked record 1 while the first held it\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("FAILED  file lock"), std::string::npos) << out;
    EXPECT_NE(out.find("FAILED  append lock"), std::string::npos) << out;
    EXPECT_NE(out.find("FAILED  exclusive open"), std::string::npos) << out;
    EXPECT_NE(out.find("not safe for tables shared between users"), std::string::npos) << out;
    EXPECT_TRUE(empty(dir.path()));
}

// Two processes of one computer agree even on a mount that keeps locks
// from other computers: such a mount fails of its own.
TEST(LockSelftest, AMountKeepingLocksHereFailsByItsOption) {
    test::TempDir dir;
    EnvFor forced("DOVREL_TEST_MOUNT", "nfs:rw,vers=3,nolock");
    int status = -1;
    const std::string out = test::runProgram({dovrelProgram(), "--lock-selftest", dir.path().string()}, status);
    EXPECT_EQ(status, 2) << out;
    // rfind from position 0 can match only at the start, so this line must be the first output.
    EXPECT_EQ(out.rfind("        file system: NFS\n", 0), 0u) << out;
    EXPECT_NE(out.find("FAILED  the mount's options let locks and writes reach the other computers: mounted with "
                       "nolock: locks stay on this computer"),
              std::string::npos)
        << out;
    for (const char* check : kChecks)
        EXPECT_NE(out.find(std::string("ok      ") + check), std::string::npos) << out;
}

TEST(LockSelftest, WrongWordsAreRefused) {
    test::TempDir dir;
    const std::string file = (dir.path() / "plain.txt").string();
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        // Leaves the test on failure, so fclose never gets a null pointer.
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // A wrong number of words gives status 1; one word that names no folder gives 4.
    struct Case {
        std::vector<std::string> words;
        int status;
        const char* message;
    } cases[] = {
        {{}, 1, "needs one folder"},
        {{dir.path().string(), dir.path().string()}, 1, "needs one folder"},
        {{(dir.path() / "missing").string()}, 4, "not a folder"},
        {{file}, 4, "not a folder"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {dovrelProgram(), "--lock-selftest"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        int status = -1;
        const std::string out = test::runProgram(argv, status, test::Stderr::Merge);
        EXPECT_EQ(status, c.status) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
    // Only plain.txt may remain: the missing folder was not created and no scratch file was left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace dovrel
