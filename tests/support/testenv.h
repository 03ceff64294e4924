// Test environment helpers shared by every test executable: where the
// sources, the build and the real-world sample files are, and temporary
// folders that remove themselves.
#pragma once

#include <filesystem>
#include <string>

namespace dovrel::test {

// The project's source and build folders, as CMake saw them.
std::filesystem::path sourceDir();
std::filesystem::path binaryDir();

// The folder of real-world sample files made by other programs
// (../shared/testdata/real beside the project, or $DOVREL_REAL_TESTDATA).
// Empty when it is absent, as in a user's own clone.
std::filesystem::path realTestdataDir();
// Why a test that needs those files is skipped: the folder looked for and
// how to name another.
std::string realTestdataMissing();

// A fresh temporary folder, removed with everything in it on destruction.
class TempDir {
public:
    // inMemory: on the memory file system (/dev/shm) where there is one,
    // for tests that sync many files (a sync there costs nothing).
    explicit TempDir(bool inMemory = false);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Copies a sample file (a path relative to realTestdataDir()) into dir and
// returns the copy's path, so that nothing can change the original.
std::filesystem::path copyReal(const std::string& relative, const std::filesystem::path& dir);

}  // namespace dovrel::test

// Skips the current test, counted as skipped, when the sample files are
// absent, naming the folder it looked for.
#define DOVREL_REQUIRE_REAL_TESTDATA()                                                                        \
    do {                                                                                                      \
        if (::dovrel::test::realTestdataDir().empty()) GTEST_SKIP() << ::dovrel::test::realTestdataMissing(); \
    } while (0)
