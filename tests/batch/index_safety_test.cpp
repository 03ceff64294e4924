// The index jobs against names and files that are not what they seem: an
// index name that is a link (symbolic or hard) to another user's table, to
// nothing, or to an index on another key must never have the new index
// written into the file it leads to; an index that does not fit its table
// (another table's, or one that lacks records added while it was closed)
// must not be exported from as if it did. Tables are written by python3-dbf, the
// peer the other users run, and read back by dbfread and --verify.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "platform/expr/expr.h"
#include "platform/table/selectedarea.h"
#include "platform/table/tabletest.h"
#include "support/subprocess.h"
#include "support/testenv.h"

namespace dovrel {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;

using BatchFn = int (*)(const std::vector<std::string>&, const BatchStreams&);

struct Result {
    int status = -1;
    std::string out, err;
};

Result run(BatchFn fn, const std::vector<std::string>& args) {
    char* ob = nullptr;
    char* eb = nullptr;
    size_t on = 0, en = 0;
    std::FILE* o = open_memstream(&ob, &on);
    std::FILE* e = open_memstream(&eb, &en);
    BatchStreams io{o, e, false};
    Result r;
    installExpressionServices();
    r.status = fn(args, io);
    DBCLOSEALL();
    std::fclose(o);
    std::fclose(e);
    r.out.assign(ob, on);
    r.err.assign(eb, en);
    std::free(ob);
    std::free(eb);
    return r;
}

bool havePython() {
    static const bool ok = test::programSucceeds({test::kPython3, "-c", "import dbf, dbfread"});
    return ok;
}

// A dBASE III table written by python3-dbf: NAME C(12), CITY C(10), one
// record per name (city "C" + its number).
void pyTable(const fs::path& path, const std::vector<std::string>& names) {
    std::string rows;
    for (size_t i = 0; i < names.size(); ++i)
        rows += "t.append(('" + names[i] + "', 'C" + std::to_string(i + 1) + "'))\n";
    const std::string code =
        "import dbf, sys\n"
        "t = dbf.Table(sys.argv[1], 'NAME C(12); CITY C(10)', dbf_type='db3')\n"
        "t.open(dbf.READ_WRITE)\n" +
        rows + "t.close()\n";
    int st = -1;
    test::runProgram({test::kPython3, "-c", code, path.string()}, st, test::Stderr::Merge);
    ASSERT_EQ(st, 0) << "python3-dbf could not write " << path;
}

// The names dbfread reads from a table, one a line.
std::string dbfreadNames(const fs::path& path) {
    int st = -1;
    std::string out = test::runProgram(
        {test::kPython3, "-c", "import dbfread, sys\nfor r in dbfread.DBF(sys.argv[1]): print(r['NAME'])",
         path.string()},
        st, test::Stderr::Merge);
    EXPECT_EQ(st, 0) << out;
    return out;
}

class IndexLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!havePython()) GTEST_SKIP() << "python3-dbf and dbfread (/usr/bin/python3) are not installed";
        fs::create_directory(dir_ / "other");
        pyTable(table_, {"Smith", "Adams", "Miller"});
        pyTable(ledger_, {"Ledger one", "Ledger two"});
        ledgerBytes_ = readFile(ledger_);
    }
    fs::path p(const std::string& name) const { return dir_ / name; }
    // Another user's table is as it was: same bytes, read by dbfread and
    // passed by --verify.
    void ledgerIntact() {
        EXPECT_EQ(readFile(ledger_), ledgerBytes_);
        EXPECT_EQ(dbfreadNames(ledger_), "Ledger one\nLedger two\n");
        EXPECT_EQ(run(batchVerify, {ledger_.string()}).status, kBatchOk);
    }
    TempDir dir_;
    fs::path table_ = dir_ / "cust.dbf";
    fs::path ledger_ = dir_ / "other" / "ledger.dbf";
    std::string ledgerBytes_;
};

TEST_F(IndexLinkTest, ANameLeadingToAnythingButAnIndexOnTheKeyIsRefusedAndItsFileKept) {
    // An index on another key, in another folder.
    const fs::path byCity = dir_ / "other" / "city.ntx";
    ASSERT_EQ(run(batchCreateIndex, {table_.string(), byCity.string(), "CITY"}).status, kBatchOk);
    const std::string cityBytes = readFile(byCity);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* says;
    } cases[] = {
        {"a symbolic link to another user's table", [&](const fs::path& n) { fs::create_symlink(ledger_, n); },
         "is a link to"},
        {"a hard link to another user's table", [&](const fs::path& n) { fs::create_hard_link(ledger_, n); },
         "is one of several names of a file"},
        {"a link to nothing", [&](const fs::path& n) { fs::create_symlink(dir_ / "other" / "gone.ntx", n); },
         "which does not exist"},
        {"a link to an index on another key", [&](const fs::path& n) { fs::create_symlink(byCity, n); },
         "which is not an index on NAME"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path name = p("name" + std::to_string(++k) + ".ntx");
        c.make(name);
        const Result r = run(batchCreateIndex, {table_.string(), name.string(), "NAME"});
        EXPECT_NE(r.status, kBatchOk);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_symlink(name) || fs::hard_link_count(name) == 2) << "the name itself is kept";
        // Nothing of ours is left beside the name.
        for (const auto& e : fs::directory_iterator(dir_.path()))
            EXPECT_EQ(e.path().filename().string().find(".dovrel-"), std::string::npos) << e.path();
    }
    ledgerIntact();
    EXPECT_EQ(readFile(byCity), cityBytes);
}

TEST_F(IndexLinkTest, ALinkToAnIndexOnTheSameKeyIsReplacedByANewFileAndTheOldOneKept) {
    // The index kept in another folder and reached through a link; each job
    // that writes the index anew puts a new file in the link's place.
    const fs::path real = dir_ / "other" / "name.ntx";
    ASSERT_EQ(run(batchCreateIndex, {table_.string(), real.string(), "NAME"}).status, kBatchOk);
    const std::string realBytes = readFile(real);
    struct Case {
        const char* job;
        std::function<Result(const fs::path&)> run;
    } cases[] = {
        {"--create-index",
         [&](const fs::path& n) {
             return run(batchCreateIndex, {table_.string(), n.string(), "NAME"});
         }},
        {"--reindex",
         [&](const fs::path& n) {
             return run(batchReindex, {table_.string(), n.string()});
         }},
        {"--pack",
         [&](const fs::path& n) {
             return run(batchPack, {table_.string(), n.string()});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        const fs::path name = p("link.ntx");
        fs::remove(name);
        fs::create_symlink(real, name);
        const Result r = c.run(name);
        ASSERT_EQ(r.status, kBatchOk) << r.err;
        EXPECT_FALSE(fs::is_symlink(name));
        EXPECT_EQ(readFile(real), realBytes) << "the file the link led to is written into";
        const Result v = run(batchVerify, {table_.string(), name.string()});
        EXPECT_EQ(v.status, kBatchOk) << v.out << v.err;
        const Result e = run(batchExport, {table_.string(), "--index", name.string(), "--fields", "NAME"});
        EXPECT_EQ(e.out, "NAME\r\nAdams\r\nMiller\r\nSmith\r\n");
    }
    EXPECT_EQ(dbfreadNames(table_), "Smith\nAdams\nMiller\n");
}

// An index that does not fit its table: --export refuses it before writing
// a record, naming the problem, and --reindex mends it.
class IndexFitTest : public IndexLinkTest {
protected:
    // Appends records to a table with python3-dbf, which keeps no NTX index.
    void pyAppend(const fs::path& path, const std::vector<std::string>& names) {
        std::string rows;
        for (const std::string& n : names) rows += "t.append(('" + n + "', 'late'))\n";
        const std::string code =
            "import dbf, sys\nt = dbf.Table(sys.argv[1])\nt.open(dbf.READ_WRITE)\n" + rows + "t.close()\n";
        int st = -1;
        test::runProgram({test::kPython3, "-c", code, path.string()}, st, test::Stderr::Merge);
        ASSERT_EQ(st, 0) << "python3-dbf could not append to " << path;
    }
};

TEST_F(IndexFitTest, ExportWithAnIndexThatDoesNotFitWritesNothingAndSaysWhy) {
    // Another table of the same fields, and its index on NAME.
    const fs::path other = dir_ / "other" / "prices.dbf", otherIndex = dir_ / "other" / "prices.ntx";
    pyTable(other, {"Zinc", "Tin", "Lead", "Iron", "Gold", "Copper"});
    ASSERT_EQ(run(batchCreateIndex, {other.string(), otherIndex.string(), "NAME"}).status, kBatchOk);
    // This table's own index, and then records added by python3-dbf while it
    // was closed.
    const fs::path own = p("name.ntx");
    ASSERT_EQ(run(batchCreateIndex, {table_.string(), own.string(), "NAME"}).status, kBatchOk);
    pyAppend(table_, {"Late one", "Late two", "Late three"});
    struct Case {
        const char* what;
        fs::path index;
        const char* says;
    } cases[] = {
        {"another table's index", otherIndex, "it may be another table's index"},
        {"records added while it was closed", own, "records were added or changed while it was closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = run(batchExport, {table_.string(), "--index", c.index.string()});
        EXPECT_EQ(r.status, kBatchDamaged);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.index.string() + ": out of step with"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(run(batchVerify, {table_.string(), c.index.string()}).status, kBatchOk);
    }
    ASSERT_EQ(run(batchReindex, {table_.string(), own.string()}).status, kBatchOk);
    const Result e = run(batchExport, {table_.string(), "--index", own.string(), "--fields", "NAME"});
    EXPECT_EQ(e.status, kBatchOk) << e.err;
    EXPECT_EQ(e.out, "NAME\r\nAdams\r\nLate one\r\nLate three\r\nLate two\r\nMiller\r\nSmith\r\n");
    EXPECT_EQ(run(batchVerify, {table_.string(), own.string()}).status, kBatchOk);
    EXPECT_EQ(dbfreadNames(table_), "Smith\nAdams\nMiller\nLate one\nLate two\nLate three\n");
}

TEST_F(IndexFitTest, ExportOverAnIndexFarOutOfStepEndsWithAFailure) {
    // Another program changes the keys of 1,050 of 3,000 records, one run of
    // keys in the middle of the order (none of the last three records),
    // while the index is closed: the look at the open does not see it, the
    // walk over the stale run does, after writing rows.
    std::vector<std::string> names;
    for (int i = 1; i <= 3000; ++i) {
        char b[16];
        std::snprintf(b, sizeof b, "N%04d", (i * 7919) % 3000);
        names.push_back(b);
    }
    const fs::path big = p("big.dbf"), index = p("big.ntx");
    pyTable(big, names);
    ASSERT_EQ(run(batchCreateIndex, {big.string(), index.string(), "NAME"}).status, kBatchOk);
    int st = -1;
    const std::string out = test::runProgram({test::kPython3, "-c",
                                              "import dbf, sys\n"
                                              "t = dbf.Table(sys.argv[1])\n"
                                              "t.open(dbf.READ_WRITE)\n"
                                              "for r in t:\n"
                                              "    if 'N1100' <= r.name.strip() < 'N2150':\n"
                                              "        with r: r.name = 'x' + r.name.strip()[1:]\n"
                                              "t.close()\n",
                                              big.string()},
                                             st, test::Stderr::Merge);
    ASSERT_EQ(st, 0) << out;
    const Result r = run(batchExport, {big.string(), "--index", index.string(), "--fields", "NAME"});
    EXPECT_EQ(r.status, kBatchDamaged);
    EXPECT_NE(r.err.find(index.string() + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("out of step with"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("N1099\r\nN2150\r\n"), std::string::npos) << "the rows around the stale run";
    EXPECT_NE(r.err.find("the records written may be incomplete"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace dovrel
