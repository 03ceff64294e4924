// Path rules: separators, drive letters, case-insensitive lookup of existing
// names and the names new files get.
#include "platform/files/paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/testenv.h"

namespace dovrel {
namespace {

namespace fs = std::filesystem;

// Only the name matters to these tests; the one byte of content is never read back.
void touch(const fs::path& p) { std::ofstream(p) << "x"; }

// The drive letter is dropped, and what follows it decides the kind of path: "C:\data\x.dbf" stays
// absolute as "/data/x.dbf", while "c:x.dbf" becomes the relative "x.dbf". Repeated separators of
// either kind shrink to one.
TEST(Paths, NormalizeSeparatorsAndDrives) {
    struct Case {
        const char* typed;
        const char* want;
    } cases[] = {
        {"data\\cust.dbf", "data/cust.dbf"},
        {"C:\\data\\x.dbf", "/data/x.dbf"},
        {"c:x.dbf", "x.dbf"},
        {"a\\\\b//c", "a/b/c"},
        {"/abs/path", "/abs/path"},
        {"", ""},
        {"1:x", "1:x"},  // only a letter makes a drive
    };
    for (const auto& c : cases) EXPECT_EQ(normalizeSeparators(c.typed), c.want) << c.typed;
}

TEST(Paths, ResolveFindsNamesWithoutRegardToCase) {
    test::TempDir t;
    fs::create_directory(t / "Data");
    touch(t / "Data" / "CUSTOMER.DBF");
    touch(t / "Data" / "notes.txt");
    touch(t / "Data" / "NOEXT");
    std::string base = t.path().string() + "/";
    // The row with a NUL gives its length, 22, because a plain literal would end at the NUL and
    // turn into the existing Data/CUSTOMER.DBF.
    struct Case {
        std::string typed;
        std::string want;  // relative to base, "" for not found
    } cases[] = {
        {"Data/CUSTOMER.DBF", "Data/CUSTOMER.DBF"},
        {"data\\customer.dbf", "Data/CUSTOMER.DBF"},
        {"DATA/Customer.Dbf", "Data/CUSTOMER.DBF"},
        {"data/NOTES.TXT", "Data/notes.txt"},
        {"data/noext.", "Data/NOEXT"},  // a trailing dot means "no extension"
        {"data", "Data"},
        {"data/missing.dbf", ""},
        {"nodir/customer.dbf", ""},
        {std::string("Data/CUSTOMER.DBF\0.txt", 22), ""},  // never cut short at the NUL
    };
    for (const auto& c : cases) {
        std::string got = resolvePath(base + c.typed);
        // An empty want must give an empty result, not the bare base. pathExists has to agree with
        // resolvePath on each row.
        EXPECT_EQ(got, c.want.empty() ? "" : base + c.want) << c.typed;
        EXPECT_EQ(pathExists(base + c.typed), !c.want.empty()) << c.typed;
    }
}

// Needs a file system that tells cases apart, since otherwise the two touches make one file. For
// "A.dbf" the result is A.DBF, because 'A' (0x41) sorts before 'a' (0x61).
TEST(Paths, ExactNameWinsOverOtherCases) {
    test::TempDir t;
    touch(t / "a.dbf");
    touch(t / "A.DBF");
    std::string base = t.path().string() + "/";
    EXPECT_EQ(resolvePath(base + "A.DBF"), base + "A.DBF");
    EXPECT_EQ(resolvePath(base + "a.dbf"), base + "a.dbf");
    // Neither matches exactly: the first in byte order.
    EXPECT_EQ(resolvePath(base + "A.dbf"), base + "A.DBF");
}

TEST(Paths, NewFileNamesKeepTheTypedCase) {
    test::TempDir t;
    fs::create_directory(t / "Out");
    touch(t / "Out" / "EXISTS.DBF");
    std::string base = t.path().string() + "/";
    // The default extension follows the case of the typed name: "CUSTOMER" turns ".dbf" into
    // ".DBF", while "Customer" leaves "NTX" as given and only gains the dot. A typed extension is
    // kept, and a trailing dot blocks the default and is itself removed. Existing directories take
    // their stored case, so "out" becomes "Out", but the missing "newdir" stays as typed.
    struct Case {
        std::string typed, ext, want;
    } cases[] = {
        {"out/customer", ".dbf", "Out/customer.dbf"},
        {"out/CUSTOMER", ".dbf", "Out/CUSTOMER.DBF"},
        {"out/Customer", "NTX", "Out/Customer.NTX"},
        {"out/list.txt", ".prn", "Out/list.txt"},
        {"out/bare.", ".prn", "Out/bare"},
        {"out/exists", ".dbf", "Out/EXISTS.DBF"},  // never two files in two cases
        {"newdir/x", ".dbf", "newdir/x.dbf"},
        {"out/plain", "", "Out/plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(newFilePath(base + c.typed, c.ext), base + c.want) << c.typed;
    // A name with a NUL inside is refused with an empty result. The count 8 also takes in the
    // literal's closing NUL.
    EXPECT_EQ(newFilePath(base + std::string("out/x\0y", 8), ".dbf"), "");
}

// The directory keeps its last separator as typed, so directory plus name, and likewise stem plus
// extension, give the text back unchanged. The last dot splits the name, so "b.x.ntx" gives "b.x"
// and ".ntx", but a dot in first place starts no extension.
TEST(Paths, Parts) {
    struct Case {
        const char *path, *dir, *name, *stem, *ext;
    } cases[] = {
        {"a/b/c.dbf", "a/b/", "c.dbf", "c", ".dbf"},
        {"a\\b.x.ntx", "a\\", "b.x.ntx", "b.x", ".ntx"},
        {"plain", "", "plain", "plain", ""},
        {".hidden", "", ".hidden", ".hidden", ""},
        {"dir/", "dir/", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pathDir(c.path), c.dir) << c.path;
        EXPECT_EQ(pathName(c.path), c.name) << c.path;
        EXPECT_EQ(pathStem(c.path), c.stem) << c.path;
        EXPECT_EQ(pathExt(c.path), c.ext) << c.path;
    }
}

}  // namespace
}  // namespace dovrel
