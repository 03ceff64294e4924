// Test environment helpers: source, build and sample folders, temporary folders.
#include "support/testenv.h"

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dovrel::test {

fs::path sourceDir() { return DOVREL_SOURCE_DIR; }
fs::path binaryDir() { return DOVREL_BINARY_DIR; }

fs::path realTestdataDir() {
    if (const char* env = std::getenv("DOVREL_REAL_TESTDATA"); env && *env) {
        fs::path p(env);
        return fs::is_directory(p) ? p : fs::path();
    }
    fs::path p = sourceDir().parent_path() / "shared" / "testdata" / "real";
    std::error_code ec;
    return fs::is_directory(p, ec) ? p : fs::path();
}

TempDir::TempDir(bool inMemory) {
    std::error_code ec;
    fs::path base =
        inMemory && fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string tmpl = (base / "dovrel-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path copyReal(const std::string& relative, const fs::path& dir) {
    fs::path src = realTestdataDir() / relative;
    fs::path dst = dir / src.filename();
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing);
    return dst;
}

}  // namespace dovrel::test
