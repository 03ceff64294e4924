// Process services: environment, memory figures, exit status, quitting and
// the routine stack behind PROCNAME/PROCLINE.
#include "platform/files/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/testenv.h"

namespace dovrel {
namespace {

TEST(Process, Getenv) {
    setenv("DOVREL_TEST_VAR", "value 1", 1);
    EXPECT_EQ(GETENV("DOVREL_TEST_VAR"), "value 1");
    unsetenv("DOVREL_TEST_VAR");
    EXPECT_EQ(GETENV("DOVREL_TEST_VAR"), "");
    EXPECT_EQ(GETENV(""), "");
    EXPECT_EQ(GETENV("A=B"), "");
    setenv("DOVREL_T", "cut", 1);
    EXPECT_EQ(GETENV(std::string("DOVREL_T\0X", 10)), "");  // not read as DOVREL_T
    unsetenv("DOVREL_T");
}

TEST(Process, MemoryFiguresComeFromTheSystem) {
    EXPECT_GT(MEMORY(0), 0);
    EXPECT_GT(MEMORY(1), 0);
    EXPECT_GT(MEMORY(2), 0);
    EXPECT_GE(MEMORY(4), MEMORY(3));
    EXPECT_GT(MEMORY(101), 0);  // the peak resident size of this test
    EXPECT_GT(MEMORY(-1), 0);
    EXPECT_LE(MEMORY(-1), MEMORY(101) + 1024);
    EXPECT_EQ(MEMORY(77), 0);
}

TEST(Process, ErrorlevelAndQuit) {
    int old = ERRORLEVEL(3);
    EXPECT_EQ(ERRORLEVEL(), 3);
    EXPECT_EQ(ERRORLEVEL(old), 3);
    EXPECT_THROW(QUIT(), QuitRequest);
}

TEST(Process, RoutineStack) {
    EXPECT_EQ(procDepth(), 0);
    EXPECT_EQ(PROCNAME(0), "");
    {
        ProcGuard outer("MAIN", 10);
        {
            ProcGuard inner("G_SEEK", 3);
            inner.line(7);
            EXPECT_EQ(PROCNAME(0), "G_SEEK");
            EXPECT_EQ(PROCLINE(0), 7);
            EXPECT_EQ(PROCNAME(1), "MAIN");
            EXPECT_EQ(PROCLINE(1), 10);
            EXPECT_EQ(PROCNAME(2), "");
            EXPECT_EQ(PROCLINE(2), 0);
            EXPECT_EQ(PROCNAME(-1), "");
        }
        EXPECT_EQ(PROCNAME(0), "MAIN");
    }
    // Unwinding by an exception pops the guards too.
    try {
        ProcGuard g("THROWER");
        throw QuitRequest{};
    } catch (const QuitRequest&) {
    }
    EXPECT_EQ(procDepth(), 0);
}

TEST(Process, ProgramDataFilesBesideTheProgramOrInTheInstalledDataFolder) {
    // The running program's own folder, as the system tells it.
    const std::string real = programDirectory();
    ASSERT_FALSE(real.empty());
    EXPECT_TRUE(std::filesystem::is_directory(real)) << real;

    test::TempDir prefix;
    const std::filesystem::path bin = prefix / "bin", share = prefix / "share" / "dovrel";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(share);
    std::ofstream(share / "help.txt") << "installed";
    EXPECT_EQ(programDirectory(bin.string() + "/"), bin.string());
    EXPECT_EQ(programDataFile("help.txt"), bin.string() + "/../share/dovrel/help.txt");
    std::ofstream(bin / "help.txt") << "beside";  // the build folder's copy wins
    EXPECT_EQ(programDataFile("help.txt"), (bin / "help.txt").string());
    // Neither: the first place, which fails to open.
    EXPECT_EQ(programDataFile("keyhelp.txt"), (bin / "keyhelp.txt").string());
    EXPECT_EQ(programDirectory(""), real);
}

}  // namespace
}  // namespace dovrel
