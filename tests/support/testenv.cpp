// Test environment helpers: source, build and sample folders, temporary folders.
#include "support/testenv.h"

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dovrel::test {

fs::path sourceDir() { return DOVREL_SOURCE_DIR; }
fs::path binaryDir() { return DOVREL_BINARY_DIR; }

namespace {

// $DOVREL_REAL_TESTDATA when set, else ../shared/testdata/real beside the
// source tree.
fs::path realTestdataSought(bool& fromEnvironment) {
    const char* env = std::getenv("DOVREL_REAL_TESTDATA");
    // A variable set to the empty string counts as unset, so the folder beside the source tree is
    // used then too.
    fromEnvironment = env && *env;
    if (fromEnvironment) return fs::path(env);
    // With the sources in /a/b this gives /a/shared/testdata/real.
    return (sourceDir().parent_path() / "shared" / "testdata" / "real").lexically_normal();
}

}  // namespace

fs::path realTestdataDir() {
    bool fromEnvironment;
    fs::path p = realTestdataSought(fromEnvironment);
    std::error_code ec;
    // The error-code overload returns false instead of throwing for a missing folder, and the
    // empty path that results is what DOVREL_REQUIRE_REAL_TESTDATA tests for.
    return fs::is_directory(p, ec) ? p : fs::path();
}

std::string realTestdataMissing() {
    bool fromEnvironment;
    const fs::path p = realTestdataSought(fromEnvironment);
    if (fromEnvironment)
        return "needs the real-world sample files: DOVREL_REAL_TESTDATA names " + p.string() + ", not a folder";
    return "needs the real-world sample files: no folder " + p.string() +
           " (../shared/testdata/real beside the source tree; DOVREL_REAL_TESTDATA may name another)";
}

TempDir::TempDir(bool inMemory) {
    std::error_code ec;
    fs::path base =
        inMemory && fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    // mkdtemp replaces the six X's in this buffer with the name it chose, so the string must be
    // writable and path_ is taken from it only after the call.
    std::string tmpl = (base / "dovrel-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // A destructor must not throw, so a failed removal is ignored and leaves the folder behind.
    fs::remove_all(path_, ec);
}

fs::path copyReal(const std::string& relative, const fs::path& dir) {
    // Call this only when realTestdataDir() is not empty; with an empty folder, relative would be
    // resolved against the current directory.
    fs::path src = realTestdataDir() / relative;
    // Only the file name is kept: "x/t.dbf" becomes dir/t.dbf, and a second sample of the same
    // name replaces the first.
    fs::path dst = dir / src.filename();
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing);
    return dst;
}

}  // namespace dovrel::test
