// Plain file services: handles, reads, seeks, the kept operating-system
// code, FILE with wildcards and DIRECTORY listings.
#include "platform/files/fileio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/files/error.h"
#include "support/testenv.h"

namespace dovrel {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary that is destroyed at the end of the statement, so the text is written
// out and the file closed before the caller goes on.
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

TEST(FileIo, OpenReadSeekClose) {
    test::TempDir t;
    write(t / "Notes.TXT", "0123456789");
    int h = FOPEN((t.path() / "notes.txt").string(), kFoShared);  // found in any case
    ASSERT_GE(h, 0);
    EXPECT_EQ(FERROR(), 0);
    std::string buf;
    EXPECT_EQ(FREAD(h, buf, 4), 4);
    EXPECT_EQ(buf, "0123");
    // The last argument picks the origin: 0 the start, 1 the current position, 2 the end. The
    // result is counted from the start, so 3 back from the end of 10 bytes is 7.
    EXPECT_EQ(FSEEK(h, -3, 2), 7);
    // A count past the end is cut to what is left, and the buffer shrinks to match: bytes 7 to 9
    // and nothing of the earlier read.
    EXPECT_EQ(FREAD(h, buf, 100), 3);
    EXPECT_EQ(buf, "789");
    EXPECT_EQ(FREAD(h, buf, 100), 0);  // at the end
    EXPECT_EQ(FSEEK(h, 2, 0), 2);
    EXPECT_EQ(FSEEK(h, 3, 1), 5);
    // A move before the start fails, keeps the position and sets the code.
    EXPECT_EQ(FSEEK(h, -100, 1), 5);
    EXPECT_NE(FERROR(), 0);
    EXPECT_TRUE(FCLOSE(h));
    EXPECT_FALSE(FCLOSE(h));  // closed twice
    EXPECT_EQ(FERROR(), 6);
}

TEST(FileIo, FailuresKeepTheSystemCode) {
    test::TempDir t;
    EXPECT_EQ(FOPEN((t.path() / "none.txt").string(), 0), -1);
    EXPECT_EQ(FERROR(), kOsFileNotFound);
    fs::create_directory(t / "adir");
    EXPECT_EQ(FOPEN((t.path() / "adir").string(), 0), -1);  // a directory is not a file
    EXPECT_EQ(FERROR(), kOsAccessDenied);
    // Root passes permission checks whatever the mode, so the locked file would open and the
    // expectation only holds for other users.
    if (geteuid() != 0) {
        write(t / "locked.txt", "x");
        chmod((t.path() / "locked.txt").c_str(), 0);
        EXPECT_EQ(FOPEN((t.path() / "locked.txt").string(), 0), -1);
        EXPECT_EQ(FERROR(), kOsAccessDenied);
    }
    // Handles this module did not open are refused, never touched.
    std::string buf;
    // Descriptors 0 and 1 are the test process's own standard input and output: a read could wait
    // for typing, and a close would lose the later output.
    EXPECT_EQ(FREAD(0, buf, 10), 0);
    EXPECT_EQ(FERROR(), 6);
    EXPECT_FALSE(FCLOSE(1));
}

TEST(FileIo, CreateWriteAndReadBack) {
    test::TempDir t;
    int h = FCREATE((t.path() / "out.txt").string());
    ASSERT_GE(h, 0);
    EXPECT_EQ(FWRITE(h, "hello\r\n"), 7);
    // Reads and writes share one position, which stands at 7 after the write; without this move
    // the read would start at the end.
    EXPECT_EQ(FSEEK(h, 0, 0), 0);
    std::string buf;
    EXPECT_EQ(FREAD(h, buf, 1 << 30), 7);  // a wild count reads what is there
    EXPECT_EQ(buf, "hello\r\n");
    EXPECT_TRUE(FCLOSE(h));
}

TEST(FileIo, FileMatchesNamesAndWildcards) {
    test::TempDir t;
    write(t / "CUST.DBF", "x");
    write(t / "readme", "x");
    write(t / ".hidden", "x");
    // The name fits *.DBF as well, so a match on the name alone is not enough; the entry's type
    // has to be looked at too.
    fs::create_directory(t / "sub.dbf");
    std::string b = t.path().string() + "/";
    // Names match in any case, a name without a dot fits "readme.*", and a missing directory
    // simply gives false.
    struct Case {
        std::string pattern;
        bool want;
    } cases[] = {
        {"cust.dbf", true}, {"*.DBF", true},    {"c?st.*", true},   {"*.ntx", false},
        {"readme.*", true}, {"sub.dbf", false},  // directories are not files
        {".hidden", true},  {"*", true},        {"missing", false}, {"nodir/*.*", false},
    };
    for (const auto& c : cases) EXPECT_EQ(FILE(b + c.pattern), c.want) << c.pattern;
    EXPECT_FALSE(FILE(""));
}

TEST(FileIo, WildcardMatching) {
    // A dot followed by a star may match nothing, so "x.*" fits "x" but not "xy". A question mark
    // takes exactly one character. In "a*b*c" against "aXbYbZc" the stars can take "X" and "YbZ".
    struct Case {
        const char *pattern, *name;
        bool want;
    } cases[] = {
        {"*.*", "anything", true},    {"*.dbf", "CUST.DBF", true},
        {"*.dbf", "cust.dbt", false}, {"c*t.d?f", "cust.dbf", true},
        {"x.*", "x", true},           {"x.*", "xy", false},
        {"?", "ab", false},           {"a*b*c", "aXbYbZc", true},
        {"a*b", "ab", true},          {"", "", true},
        {"*z", "abc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.want) << c.pattern << " ~ " << c.name;
}

TEST(FileIo, DirectoryListsFilesAndDirectories) {
    test::TempDir t;
    write(t / "B.DBF", "12345");
    write(t / "a.dbf", "1");
    write(t / "c.txt", "1");
    write(t / ".secret.dbf", "1");
    fs::create_directory(t / "Sub");
    std::string b = t.path().string();

    // Joins names and attributes in listing order, so one comparison checks the content, the flags
    // and the sorting together.
    auto names = [](const std::vector<DirEntry>& v) {
        std::string s;
        for (auto& e : v) s += e.name + "(" + e.attr + ")" + " ";
        return s;
    };
    // A backslash works as a separator too. Sorting goes by character code, so the capital B comes
    // before the small a.
    EXPECT_EQ(names(DIRECTORY(b + "\\*.dbf")), "B.DBF() a.dbf() ");
    // "D" adds directories to the plain files instead of replacing them, and the hidden
    // .secret.dbf still stays out without "H".
    EXPECT_EQ(names(DIRECTORY(b + "/*.*", "D")), ".(D) ..(D) B.DBF() Sub(D) a.dbf() c.txt() ");
    EXPECT_EQ(names(DIRECTORY(b + "/*.dbf", "H")), ".secret.dbf(H) B.DBF() a.dbf() ");
    EXPECT_EQ(names(DIRECTORY(b + "/SUB/*.*", "D")), ".(D) ..(D) ");  // the directory found in any case
    EXPECT_TRUE(DIRECTORY(b + "/nowhere/*.*", "D").empty());

    auto v = DIRECTORY(b + "/b.dbf");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].size, 5);
    EXPECT_GE(v[0].year, 2000);
    EXPECT_TRUE(v[0].month >= 1 && v[0].month <= 12);
    EXPECT_TRUE(v[0].day >= 1 && v[0].day <= 31);
    // Eight characters with a colon at index 2, as in 12:34:56.
    EXPECT_EQ(v[0].time.size(), 8u);
    EXPECT_EQ(v[0].time[2], ':');
    EXPECT_FALSE(v[0].isDir());
}

TEST(FileIo, DirectoryOfTheRootHasNoDotEntries) {
    for (auto& e : DIRECTORY("/*.*", "D")) {
        EXPECT_NE(e.name, ".");
        EXPECT_NE(e.name, "..");
    }
}

TEST(FileIo, CurdirHasNoLeadingSeparator) {
    test::TempDir t;
    // The current directory belongs to the whole process, so it is put back before the checks, and
    // before the temporary directory is removed.
    fs::path old = fs::current_path();
    fs::current_path(t.path());
    std::string cd = CURDIR();
    fs::current_path("/");
    std::string root = CURDIR();
    fs::current_path(old);
    // CURDIR leaves out the leading slash, so it is added back. The expected path is made
    // canonical because the temporary directory may be reached through a symbolic link, which the
    // current directory shows resolved.
    EXPECT_EQ("/" + cd, fs::canonical(t.path()).string());
    EXPECT_EQ(root, "");
}

}  // namespace
}  // namespace dovrel
