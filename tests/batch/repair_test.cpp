// Tests of --repair on tables written by python3-dbf and then damaged byte
// by byte: each damage is named and mended in a copy, the original and its
// memo file keep every byte, the copy passes --verify, and python3-dbf and
// dbfread read in it every value the damaged table still held. Also the
// dry run, the refusals (in use, files that exist), --in-place with its
// backups, and a kill before every write step of --in-place.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "platform/table/locks.h"
#include "platform/table/tempfiles.h"
#include "support/subprocess.h"
#include "support/testenv.h"

namespace dovrel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

struct Result {
    int status = -1;
    std::string out, err;
};

Result run(const std::vector<std::string>& args,
           int (*fn)(const std::vector<std::string>&, const BatchStreams&) = batchRepair) {
    char* ob = nullptr;
    char* eb = nullptr;
    size_t on = 0, en = 0;
    std::FILE* o = open_memstream(&ob, &on);
    std::FILE* e = open_memstream(&eb, &en);
    Result r;
    r.status = fn(args, BatchStreams{o, e, false});
    std::fclose(o);
    std::fclose(e);
    r.out.assign(ob, on);
    r.err.assign(eb, en);
    std::free(ob);
    std::free(eb);
    return r;
}

std::string bytesOf(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void writeBytes(const fs::path& p, const std::string& b) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << b;
}

bool havePython() {
    static const bool ok = test::programSucceeds({test::kPython3, "-c", "import dbf, dbfread"});
    return ok;
}

// cust.dbf: NAME C(12), AMT N(8,2), BORN D, NOTE M; five records, each with
// a memo. Header 161 bytes, records 39 bytes: record r starts at
// 161 + 39 * (r - 1); NAME at +1, AMT at +13, BORN at +21, NOTE at +29.
constexpr size_t kHeader = 161, kRecord = 39;
size_t at(int recno, size_t field) { return kHeader + kRecord * (recno - 1) + field; }

void pyTable(const fs::path& path) {
    const std::string code =
        "import dbf, sys, datetime\n"
        "t = dbf.Table(sys.argv[1], 'NAME C(12); AMT N(8,2); BORN D; NOTE M', dbf_type='db3')\n"
        "t.open(dbf.READ_WRITE)\n"
        "for i in range(5): t.append(('N%d' % i, i * 1.5, datetime.date(2000, 1, i + 1), ('memo %d ' % i) * 80))\n"
        "t.close()\n";
    int st = -1;
    std::string out = test::runProgram({test::kPython3, "-c", code, path.string()}, st, test::Stderr::Merge);
    ASSERT_EQ(st, 0) << "python3-dbf could not write " << path << ": " << out;
}

// Each peer's listing of a table (tests/interop/read_dbf.py form).
std::vector<std::string> peerListings(const fs::path& table) {
    std::vector<std::string> out;
    for (const char* name : {"python dbf", "dbfread"})
        out.push_back(test::peerRead(test::peerReader(name), table));
    return out;
}

// The listing with one value of one record emptied (record lines follow
// the count line; values follow the flag).
std::string emptied(const std::string& listing, int recno, int field) {
    std::istringstream in(listing);
    std::string line, result;
    for (int n = 0; std::getline(in, line); ++n) {
        if (n == recno) {
            std::vector<std::string> parts;
            std::string part;
            std::istringstream cells(line);
            while (std::getline(cells, part, '|')) parts.push_back(part);
            if (line.back() == '|') parts.push_back("");
            parts[field + 1].clear();
            line = parts[0];
            for (size_t i = 1; i < parts.size(); ++i) line += "|" + parts[i];
        }
        result += line + "\n";
    }
    return result;
}

class RepairTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!havePython()) GTEST_SKIP() << "python3-dbf and dbfread (/usr/bin/python3) are not installed";
        pyTable(table_);
        good_ = bytesOf(table_);
        goodMemo_ = bytesOf(memo_);
        ASSERT_EQ(good_.size(), kHeader + 5 * kRecord + 1);
        goodListings_ = peerListings(table_);
    }
    fs::path p(const std::string& name) const { return dir_ / name; }
    TempDir dir_;
    fs::path table_ = dir_ / "cust.dbf", memo_ = dir_ / "cust.dbt";
    fs::path fixed_ = dir_ / "cust.FIXED.dbf", fixedMemo_ = dir_ / "cust.FIXED.dbt";
    std::string good_, goodMemo_;
    std::vector<std::string> goodListings_;
};

void le16(std::string& b, size_t off, unsigned v) {
    b[off] = static_cast<char>(v & 0xFF);
    b[off + 1] = static_cast<char>(v >> 8);
}

// Every damage of the header, the tail, the memo pointers and the fields:
// the repair names it, mends it in cust.FIXED.dbf, and the peers read there
// the undamaged values (or the one value that could not be kept, empty).
TEST_F(RepairTest, EachDamageIsNamedAndMendedInACopy) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* told;
        std::vector<const char*> args;  // beyond the table
        int emptyRecord = 0, emptyField = 0;
        std::string partial;  // the bytes NAME.PARTIAL holds
    };
    const std::vector<Case> cases = {
        {"count too high", [](std::string& b) { b[4] = 9; }, "record count 9 set to 5", {}, 0, 0, {}},
        {"count too low", [](std::string& b) { b[4] = 2; }, "record count 2 set to 5", {}, 0, 0, {}},
        {"header length past the descriptors",
         [](std::string& b) { le16(b, 8, 200); },
         "header length 200 set to 161",
         {},
         0,
         0,
         {}},
        {"header length inside the descriptors",
         [](std::string& b) { le16(b, 8, 130); },
         "header length 130 set to 161",
         {},
         0,
         0,
         {}},
        {"terminator missing",
         [](std::string& b) { b[160] = ' '; },
         "0x0D that ends the field descriptors",
         {},
         0,
         0,
         {}},
        {"record length wrong",
         [](std::string& b) { le16(b, 10, 45); },
         "record length 45 set to 39",
         {},
         0,
         0,
         {}},
        {"partial record",
         [](std::string& b) {
             b.back() = ' ';
             b += "N9   12";
         },
         "8 bytes of a partial record after record 5",
         {},
         0,
         0,
         " N9   12"},
        {"end mark missing",
         [](std::string& b) { b.pop_back(); },
         "end-of-file byte 0x1A is missing",
         {},
         0,
         0,
         {}},
        {"memo past the end",
         [](std::string& b) { b.replace(at(3, 29), 10, "       999"); },
         "record 3, field NOTE: memo block 999 lies past the end",
         {},
         3,
         3,
         {}},
        {"NUL and letters in a number",
         [](std::string& b) { b.replace(at(2, 13), 8, std::string("1a\0\0\0.00", 8)); },
         "record 2, field AMT: \"1a\\x00\\x00\\x00.00\" is not a number; set empty",
         {"--fields", "--blank"},
         2,
         1,
         {}},
        {"production index flag without an index file",
         [](std::string& b) { b[28] = 1; },
         "production-index flag (byte 28) is set but there is no cust.MDX",
         {},
         0,
         0,
         {}},
        {"language driver set when asked",
         [](std::string&) {},
         "set to 0x02 (code page 850)",
         {"--set-codepage", "850"},
         0,
         0,
         {}},
        {"memo pointer inside another memo",
         [](std::string& b) {
             const long first = std::stol(b.substr(at(1, 29), 10));
             const std::string inside = std::to_string(first + 1);
             b.replace(at(3, 29), 10, std::string(10 - inside.size(), ' ') + inside);
         },
         "record 3, field NOTE: memo block",
         {},
         3,
         3,
         {}},
        {"impossible date",
         [](std::string& b) { b.replace(at(4, 21), 8, "20001340"); },
         "record 4, field BORN: \"20001340\" is not a date; set empty",
         {"--fields", "--blank"},
         4,
         2,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(fixed_);
        fs::remove(fixedMemo_);
        fs::remove(p("cust.PARTIAL"));
        std::string damaged = good_;
        c.damage(damaged);
        writeBytes(table_, damaged);
        std::vector<std::string> args{table_.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = run(args);
        EXPECT_EQ(r.status, kBatchOk) << r.err;
        EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
        EXPECT_EQ(bytesOf(table_), damaged);
        EXPECT_EQ(bytesOf(memo_), goodMemo_);
        Result v = run({fixed_.string()}, batchVerify);
        EXPECT_EQ(v.status, kBatchOk) << v.out;
        std::vector<std::string> got = peerListings(fixed_);
        for (size_t i = 0; i < got.size(); ++i) {
            std::string want = goodListings_[i];
            if (c.emptyRecord) want = emptied(want, c.emptyRecord, c.emptyField);
            EXPECT_EQ(got[i], want);
        }
        if (c.partial.empty())
            EXPECT_FALSE(fs::exists(p("cust.PARTIAL")));
        else
            EXPECT_EQ(bytesOf(p("cust.PARTIAL")), c.partial);
        // Mended, it needs nothing more.
        Result again = run({fixed_.string()});
        EXPECT_EQ(again.status, kBatchOk);
        EXPECT_NE(again.out.find("nothing to repair"), std::string::npos) << again.out;
    }
}

// The next-free block of the memo file, set inside the memos written, is
// moved past them; the memo bytes stay.
TEST_F(RepairTest, AWrongNextFreeBlockIsMoved) {
    std::string m = goodMemo_;
    m[0] = 2;
    writeBytes(memo_, m);
    Result r = run({table_.string()});
    ASSERT_EQ(r.status, kBatchOk) << r.err;
    const std::string want = std::to_string((goodMemo_.size() + 511) / 512);
    EXPECT_NE(r.err.find("next free block 2 set to " + want), std::string::npos) << r.err;
    std::string fixed = bytesOf(fixedMemo_);
    EXPECT_EQ(fixed.substr(4), m.substr(4));
    EXPECT_EQ(static_cast<unsigned char>(fixed[0]), std::stoul(want));
    EXPECT_EQ(bytesOf(memo_), m);
    EXPECT_EQ(run({fixed_.string()}, batchVerify).status, kBatchOk);
}

// Without --blank a bad value is only listed; a dry run lists and writes
// nothing; each says so in its status.
TEST_F(RepairTest, ListingAndDryRunChangeNothing) {
    std::string damaged = good_;
    damaged.replace(at(2, 21), 8, std::string("2000\0\0\0\0", 8));
    damaged[4] = 7;
    writeBytes(table_, damaged);
    Result dry = run({table_.string(), "--dry-run", "--fields"});
    EXPECT_EQ(dry.status, kBatchDamaged);
    EXPECT_NE(dry.err.find("would repair: record count 7 set to 5"), std::string::npos) << dry.err;
    EXPECT_NE(dry.err.find("record 2, field BORN"), std::string::npos) << dry.err;
    EXPECT_NE(dry.err.find("left as it is"), std::string::npos) << dry.err;
    EXPECT_FALSE(fs::exists(fixed_));
    EXPECT_EQ(bytesOf(table_), damaged);

    damaged[4] = 5;
    writeBytes(table_, damaged);
    Result listed = run({table_.string(), "--fields"});
    EXPECT_EQ(listed.status, kBatchDamaged);
    EXPECT_NE(listed.err.find("record 2, field BORN"), std::string::npos) << listed.err;
    EXPECT_FALSE(fs::exists(fixed_));

    writeBytes(table_, good_);
    Result clean = run({table_.string(), "--dry-run"});
    EXPECT_EQ(clean.status, kBatchOk);
    EXPECT_NE(clean.out.find("nothing to repair"), std::string::npos);

    EXPECT_EQ(run({table_.string(), "--blank"}).status, kBatchUsage);
    EXPECT_EQ(run({table_.string(), "--in-place", "--output", "x.dbf"}).status, kBatchUsage);
}

// --output names the copy; a file already there is never overwritten, nor
// is the table itself taken for its copy; --log keeps the same lines.
TEST_F(RepairTest, OutputAndLogAndFilesThatExist) {
    std::string damaged = good_;
    damaged.pop_back();
    writeBytes(table_, damaged);
    writeBytes(fixed_, "mine");
    Result refused = run({table_.string()});
    EXPECT_EQ(refused.status, kBatchIoFailure);
    EXPECT_EQ(bytesOf(fixed_), "mine");
    EXPECT_EQ(run({table_.string(), "--output", table_.string()}).status, kBatchUsage);

    fs::create_directory(p("out"));
    Result r = run({table_.string(), "--output", p("out/new").string(), "--log", p("repair.log").string()});
    ASSERT_EQ(r.status, kBatchOk) << r.err;
    EXPECT_TRUE(fs::exists(p("out/new.dbf")));
    EXPECT_EQ(bytesOf(p("out/new.dbt")), goodMemo_);
    EXPECT_NE(bytesOf(p("repair.log")).find("repaired: the end-of-file byte 0x1A is missing"), std::string::npos);
    EXPECT_EQ(peerListings(p("out/new.dbf")), goodListings_);
}

// --in-place keeps the original as cust.BAK and its memo file as cust.TBK
// before the table takes the repaired bytes; while another open holds the
// table nothing is written at all.
TEST_F(RepairTest, InPlaceKeepsBackupsAndWaitsForTheTableAlone) {
    std::string damaged = good_;
    damaged[4] = 9;
    damaged.replace(at(1, 29), 10, "      4000");
    writeBytes(table_, damaged);

    int other = ::open(table_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(tablelock::tryLock(other, tablelock::kOpenModeByte, 1, false));
    Result busy = run({table_.string(), "--in-place"});
    ::close(other);
    EXPECT_EQ(busy.status, kBatchInUse) << busy.err;
    EXPECT_FALSE(fs::exists(p("cust.BAK")));
    EXPECT_EQ(bytesOf(table_), damaged);

    Result r = run({table_.string(), "--in-place"});
    ASSERT_EQ(r.status, kBatchOk) << r.err;
    EXPECT_EQ(bytesOf(p("cust.BAK")), damaged);
    EXPECT_EQ(bytesOf(p("cust.TBK")), goodMemo_);
    EXPECT_EQ(run({table_.string()}, batchVerify).status, kBatchOk);
    std::vector<std::string> got = peerListings(table_);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], emptied(goodListings_[i], 1, 3));

    // A second repair in place would overwrite the backup: refused.
    std::string again = bytesOf(table_);
    again.pop_back();
    writeBytes(table_, again);
    EXPECT_EQ(run({table_.string(), "--in-place"}).status, kBatchIoFailure);
    EXPECT_EQ(bytesOf(p("cust.BAK")), damaged);
}

// The real program killed before each of its write steps in turn, on a
// table holding dbf and a memo file holding dbt: the two are left as they
// were, or (once a change cut short between its renames is finished, as
// the next exclusive open does) exactly as a run to the end leaves them,
// never a mixture or a part.
void killSweep(const fs::path& dir, const std::vector<std::string>& options, const std::string& dbf,
               const std::string& dbt) {
    const std::string program = (test::binaryDir() / "dovrel").string();
    if (!fs::exists(program)) GTEST_SKIP() << "the program is not built: " << program;
    const fs::path table = dir / "cust.dbf", memo = dir / "cust.dbt";
    auto fresh = [&] {
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        writeBytes(table, dbf);
        writeBytes(memo, dbt);
    };
    auto command = [&](const std::vector<std::string>& before) {
        std::vector<std::string> a = before;
        a.push_back(program);
        a.push_back(options[0]);
        a.push_back(table.string());
        a.insert(a.end(), options.begin() + 1, options.end());
        return a;
    };
    fresh();
    int st = -1;
    test::runProgram(command({}), st);
    ASSERT_EQ(st, 0);
    const std::string done = bytesOf(table), doneMemo = bytesOf(memo);
    ASSERT_NE(done, dbf);

    int asBefore = 0, asAfter = 0, cutShort = 0;
    for (int step = 1; step < 200; ++step) {
        SCOPED_TRACE("killed before step " + std::to_string(step));
        fresh();
        test::runProgram(command({"/usr/bin/env", "DOVREL_TEST_KILL_AT=" + std::to_string(step)}), st);
        if (st == 0) break;  // ran to its end: every step has been killed once
        if (tempfiles::interrupted(table.string())) {
            // Cut short between its renames: nothing more is written until
            // the change is finished.
            const std::string t = bytesOf(table);
            test::runProgram(command({}), st);
            EXPECT_EQ(st, kBatchDamaged);
            EXPECT_EQ(bytesOf(table), t);
            tempfiles::finishInterrupted(table.string());
            ++cutShort;
        }
        const std::string t = bytesOf(table), m = bytesOf(memo);
        if (t == dbf) {
            ++asBefore;
            EXPECT_EQ(m, dbt);
        } else {
            ++asAfter;
            EXPECT_EQ(t, done);
            EXPECT_EQ(m, doneMemo);
        }
    }
    EXPECT_GT(asBefore, 2);
    EXPECT_GT(asAfter, 0);
    EXPECT_GT(cutShort, 0);
}

TEST_F(RepairTest, AKillAtEveryInPlaceWriteStepLeavesOriginalOrRepair) {
    std::string damaged = good_;
    damaged[4] = 9;
    damaged.pop_back();
    damaged.replace(at(5, 29), 10, "      4000");
    killSweep(dir_.path(), {"--repair", "--in-place"}, damaged, goodMemo_);
}

// --pack-memo keeps every memo a record points to and drops the rest: the
// peers read the same values from a smaller memo file, which --verify
// passes. It needs the table alone and a sound table.
TEST_F(RepairTest, PackMemoKeepsTheMemosRecordsPointTo) {
    std::string dropped = good_;
    dropped.replace(at(2, 29), 10, std::string(10, ' '));
    writeBytes(table_, dropped);
    const std::vector<std::string> listings = peerListings(table_);

    int other = ::open(table_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(tablelock::tryLock(other, tablelock::kOpenModeByte, 1, false));
    EXPECT_EQ(run({table_.string()}, batchPackMemo).status, kBatchInUse);
    ::close(other);
    EXPECT_EQ(bytesOf(memo_), goodMemo_);

    Result r = run({table_.string()}, batchPackMemo);
    ASSERT_EQ(r.status, kBatchOk) << r.err;
    EXPECT_NE(r.out.find("4 memos kept"), std::string::npos) << r.out;
    EXPECT_LT(bytesOf(memo_).size(), goodMemo_.size());
    EXPECT_EQ(peerListings(table_), listings);
    EXPECT_EQ(run({table_.string()}, batchVerify).status, kBatchOk);

    // A damaged table is not rewritten: it is to be repaired first.
    std::string damaged = bytesOf(table_);
    damaged.replace(at(3, 29), 10, "       999");
    writeBytes(table_, damaged);
    const std::string memoNow = bytesOf(memo_);
    Result refused = run({table_.string()}, batchPackMemo);
    EXPECT_EQ(refused.status, kBatchDamaged);
    EXPECT_NE(refused.err.find("--repair"), std::string::npos) << refused.err;
    EXPECT_EQ(bytesOf(table_), damaged);
    EXPECT_EQ(bytesOf(memo_), memoNow);
}

TEST_F(RepairTest, AKillAtEveryPackMemoWriteStepLeavesOldOrPacked) {
    std::string dropped = good_;
    dropped.replace(at(2, 29), 10, std::string(10, ' '));
    killSweep(dir_.path(), {"--pack-memo"}, dropped, goodMemo_);
}

// The damaged tables other programs made, repaired in a copy: each copy
// passes --verify and the copied original keeps its bytes; the table whose
// 0x0D was cut out comes back as the table it was made from.
TEST(RepairReal, DamagedRealTablesAreRepairedInACopy) {
    if (test::realTestdataDir().empty()) GTEST_SKIP() << test::realTestdataMissing();
    struct Case {
        const char* file;
        std::vector<const char*> args;
        const char* told;
    };
    const std::vector<Case> cases = {
        {"pwotds/Costos.dbf", {}, "record count 11581 set to 11615"},
        {"javadbf/continents-null-header-record-terminator.dbf", {}, "0x0D that ends the field descriptors"},
        {"javadbf/continents_no_header_record_terminator.dbf", {}, "header length 64 set to 65"},
        {"pyshp/corrupt_too_long.dbf", {}, "5 bytes of a partial record after record 10"},
        {"dbfread/invalid_value.dbf", {"--fields", "--blank"}, "field BIRTHDATE: \"NotAYear\" is not a date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const fs::path t = test::copyReal(c.file, dir.path());
        const std::string before = bytesOf(t);
        std::vector<std::string> args{t.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = run(args);
        EXPECT_EQ(r.status, kBatchOk) << r.err;
        EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
        EXPECT_EQ(bytesOf(t), before);
        const fs::path fixed = dir / (t.stem().string() + ".FIXED" + t.extension().string());
        Result v = run({fixed.string()}, batchVerify);
        EXPECT_EQ(v.status, kBatchOk) << v.out;
    }
    TempDir dir;
    const fs::path cut = test::copyReal("javadbf/continents_no_header_record_terminator.dbf", dir.path());
    const fs::path whole = test::copyReal("javadbf/continents.dbf", dir.path());
    ASSERT_EQ(run({cut.string()}).status, kBatchOk);
    EXPECT_EQ(bytesOf(dir / "continents_no_header_record_terminator.FIXED.dbf"), bytesOf(whole) + "\x1a");

    // A table whose memo file is missing is refused, not guessed at.
    const fs::path noMemo = test::copyReal("infused-dbf/dbase_8b_incorrect_record_count.dbf", dir.path());
    Result r = run({noMemo.string()});
    EXPECT_EQ(r.status, kBatchDamaged);
    EXPECT_NE(r.err.find("memo file"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace dovrel
