// The batch jobs against hostile files and odd input: a memo of several
// megabytes and one without an end mark (--verify must end), INKEY(0)
// without a keyboard, an index whose key would write, an index too damaged
// to open and one with an entry for record 0, two fields of one name, and
// control bytes bound for a terminal or the error stream.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "platform/expr/expr.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "platform/table/tabletest.h"

namespace dovrel {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

using BatchFn = int (*)(const std::vector<std::string>&, const BatchStreams&);

struct Result {
    int status = -1;
    std::string out, err;
};

Result run(BatchFn fn, const std::vector<std::string>& args, std::FILE* out = nullptr) {
    char* ob = nullptr;
    char* eb = nullptr;
    size_t on = 0, en = 0;
    std::FILE* o = out ? out : open_memstream(&ob, &on);
    std::FILE* e = open_memstream(&eb, &en);
    BatchStreams io{o, e, false};
    Result r;
    installExpressionServices();
    r.status = fn(args, io);
    if (!out) std::fclose(o);
    std::fclose(e);
    if (ob) r.out.assign(ob, on);
    r.err.assign(eb, en);
    std::free(ob);
    std::free(eb);
    return r;
}

// The status of fn in a child given `seconds` to finish (a hang fails).
int statusWithin(int seconds, BatchFn fn, const std::vector<std::string>& args) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(static_cast<unsigned>(seconds));
        std::_Exit(run(fn, args).status);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 100 + WTERMSIG(st);
}

TEST(HostileFiles, VerifyEndsOnHugeMemosAndMemosWithoutAnEnd) {
    test::ErrorLog log;
    TempDir dir;
    std::string t = (dir / "t.dbf").string();
    test::makeTable(t, {"A"}, true);
    ASSERT_TRUE(DBUSEAREA(true, "", t, "", false));
    FIELDPUT(5, Value::chr(std::string(4u << 20, 'm')));  // 4 MB, past where the read size wrapped
    DBCLOSEARE();
    EXPECT_EQ(statusWithin(60, batchVerify, {t}), kBatchOk);
    // The end mark cut off: the memo runs to the end of the file.
    fs::path dbt = dir / "t.dbt";
    std::string bytes = readFile(dbt);
    bytes.resize(bytes.rfind('\x1A', bytes.size() - 2));
    writeFile(dbt, bytes);
    EXPECT_EQ(statusWithin(60, batchVerify, {t}), kBatchDamaged);
    EXPECT_NE(run(batchVerify, {t}).out.find("has no end mark"), std::string::npos);
}

TEST(HostileFiles, InkeyWithoutAKeyboardIsAnErrorNotAnAbort) {
    test::ErrorLog log;
    TempDir dir;
    std::string t = (dir / "t.dbf").string(), ix = (dir / "t.ntx").string();
    test::makeTable(t, {"A", "B"});
    EXPECT_EQ(statusWithin(30, batchExport, {t, "--for", "INKEY(0) = 0"}), kBatchUsage);
    Result r = run(batchExport, {t, "--for", "INKEY(0) = 0"});
    EXPECT_NE(r.err.find("INKEY"), std::string::npos) << r.err;
    EXPECT_EQ(statusWithin(30, batchExport, {t, "--for", "INKEY(0.5) = 0"}), kBatchOk) << "a timed wait just ends";
}

TEST(HostileFiles, AnIndexWhoseKeyWritesIsRefusedNamingTheFile) {
    test::ErrorLog log;
    TempDir dir;
    std::string t = (dir / "t.dbf").string(), ix = (dir / "t.ntx").string();
    test::makeTable(t, {"ALPHA", "BRAVO"});
    ASSERT_EQ(run(batchCreateIndex, {t, ix, "NAME"}).status, kBatchOk);
    std::string bytes = readFile(ix);
    std::memset(&bytes[22], 0, 250);
    std::memcpy(&bytes[22], "NAME:=\"PWNED\"", 13);
    writeFile(ix, bytes);
    const std::string table = readFile(t);
    for (BatchFn fn : {batchReindex, batchPack}) {
        Result r = run(fn, {t, ix});
        EXPECT_NE(r.status, kBatchOk);
        EXPECT_NE(r.err.find("t.ntx"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(t), table) << "no record was changed";
    }
}

// An index damaged where its header still names its key is built anew from
// that key by --reindex; one whose key would write, or a unique one (which
// is never built here), is still refused and left as it is.
TEST(HostileFiles, ReindexBuildsAnIndexWithADamagedHeaderAnewFromItsKey) {
    test::ErrorLog log;
    struct Patch {
        size_t at;
        std::string bytes;
    };
    struct Case {
        const char* what;
        std::vector<Patch> patches;
        bool rebuilt;
    };
    const Patch rootPastEnd{4, std::string("\x00\xF0\xFF\x7F", 4)};
    const Case cases[] = {
        {"root past the end", {rootPastEnd}, true},
        {"page capacity 0", {{18, std::string(2, '\0')}}, true},
        {"damaged and a key that writes",
         {rootPastEnd, {22, std::string("NAME:=\"X\"") + std::string(8, '\0')}},
         false},
        {"damaged and unique", {rootPastEnd, {278, "\x01"}}, false},
    };
    // The table named as its own index, with a key where an index has one.
    {
        TempDir dir;
        std::string t = (dir / "t.dbf").string();
        test::makeTable(t, {"ALPHA"});
        std::string bytes = readFile(t);
        bytes.replace(22, 5, "NAME", 5);
        if (bytes.size() < 279) bytes.resize(279, ' ');
        bytes[278] = '\0';  // not unique
        writeFile(t, bytes);
        Result r = run(batchReindex, {t, t});
        EXPECT_NE(r.status, kBatchOk);
        EXPECT_EQ(readFile(t), bytes) << r.err;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string t = (dir / "t.dbf").string(), ix = (dir / "t.ntx").string();
        test::makeTable(t, {"DELTA", "ALPHA", "CHARLIE", "BRAVO"});
        ASSERT_EQ(run(batchCreateIndex, {t, ix, "NAME"}).status, kBatchOk);
        std::string bytes = readFile(ix);
        for (const Patch& p : c.patches) bytes.replace(p.at, p.bytes.size(), p.bytes);
        writeFile(ix, bytes);
        const std::string table = readFile(t);
        Result r = run(batchReindex, {t, ix});
        EXPECT_EQ(readFile(t), table);
        if (!c.rebuilt) {
            EXPECT_NE(r.status, kBatchOk) << r.err;
            EXPECT_EQ(readFile(ix), bytes) << "the index is left as it was";
            continue;
        }
        EXPECT_EQ(r.status, kBatchOk) << r.err;
        EXPECT_NE(r.err.find("t.ntx: Corruption detected"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("built anew on its key NAME"), std::string::npos) << r.err;
        EXPECT_EQ(run(batchVerify, {t, ix}).status, kBatchOk);
        Result e = run(batchExport, {t, "--index", ix, "--fields", "NAME"});
        EXPECT_EQ(e.out, "NAME\r\nALPHA\r\nBRAVO\r\nCHARLIE\r\nDELTA\r\n");
    }
}

// An entry numbered 0 would read as the end of the order and hide the rest:
// reading through such an index is a damaged-file failure, not a short list.
TEST(HostileFiles, AnIndexEntryForRecordZeroIsDamageNotTheEnd) {
    test::ErrorLog log;
    TempDir dir;
    std::string t = (dir / "t.dbf").string(), ix = (dir / "t.ntx").string();
    test::makeTable(t, {"ALPHA", "BRAVO", "CHARLIE"});
    ASSERT_EQ(run(batchCreateIndex, {t, ix, "NAME"}).status, kBatchOk);
    std::string bytes = readFile(ix);
    // The root (a leaf here) holds ALPHA first: its record number goes to 0.
    const uint32_t rootAt = static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8;
    const size_t item = rootAt + (static_cast<unsigned char>(bytes[rootAt + 2]) |
                                  static_cast<unsigned char>(bytes[rootAt + 3]) << 8);
    ASSERT_EQ(bytes.compare(item + 8, 5, "ALPHA"), 0);
    std::memset(&bytes[item + 4], 0, 4);
    writeFile(ix, bytes);
    Result e = run(batchExport, {t, "--index", ix});
    EXPECT_EQ(e.status, kBatchDamaged) << e.out;
    EXPECT_NE(e.err.find("holds record number 0"), std::string::npos) << e.err;
    EXPECT_EQ(run(batchReindex, {t, ix}).status, kBatchOk);
    EXPECT_EQ(run(batchExport, {t, "--index", ix}).status, kBatchOk);
}

TEST(HostileFiles, VerifyNotesTwoFieldsOfOneNameAndRecordsPastTheCount) {
    test::ErrorLog log;
    TempDir dir;
    std::string t = (dir / "t.dbf").string();
    test::makeTable(t, {"A", "B"});
    std::string bytes = readFile(t);
    std::memcpy(&bytes[64], "NAME\0\0\0\0\0\0\0", 11);  // AMOUNT becomes a second NAME
    bytes[4] = 1;                                       // the second record left past the count
    writeFile(t, bytes);
    Result r = run(batchVerify, {t});
    EXPECT_EQ(r.status, kBatchOk) << r.out;
    EXPECT_NE(r.out.find("note: fields 1 and 2 are both named NAME"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("note: the file holds 1 records past the header's count of 1"), std::string::npos)
        << r.out;
}

TEST(HostileFiles, ControlBytesShowOnATerminalAndNeverOnTheErrorStream) {
    test::ErrorLog log;
    TempDir dir;
    std::string t = (dir / "t.dbf").string();
    test::makeTable(t, {"A\x1B[2J\x07"});
    // To a file (or a pipe) the bytes go as they are.
    std::FILE* file = std::tmpfile();
    ASSERT_EQ(run(batchExport, {t, "--fields", "NAME"}, file).status, kBatchOk);
    std::rewind(file);
    char buf[256] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, file);
    std::fclose(file);
    EXPECT_NE(std::string(buf, n).find("A\x1B[2J\x07"), std::string::npos);
    // To a terminal they show as visible stand-ins.
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::FILE* tty = ::fdopen(slave, "w");
    ASSERT_EQ(run(batchExport, {t, "--fields", "NAME"}, tty).status, kBatchOk);
    std::fclose(tty);
    std::string shown;
    for (ssize_t got; (got = ::read(master, buf, sizeof buf)) > 0;) shown.append(buf, static_cast<size_t>(got));
    ::close(master);
    EXPECT_EQ(shown.find('\x1B'), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
    EXPECT_NE(shown.find("A\u241B[2J\u2407"), std::string::npos) << shown;
    // A message quoting typed or stored bytes never carries a control.
    Result r = run(batchExport, {t, "--fields", "X\x1B]0;title\x07"});
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("X\u241B]0;title\u2407"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace dovrel
