// The editor's Insert killed at a random write step (the engine's kill
// hook) over a table with memos, deleted records and three open indexes:
// python3-dbf reads the table at once, whole, as before or as after;
// `dovrel --verify` passes, or reports the change cut short between its
// renames; after the next open the table is byte for byte as before or as
// after (every later record one place up with its mark and memo pointer,
// a blank record in its place) and --verify passes.
//
// DOVREL_INSERT_KILLS sets the number of kills (default 12) and
// DOVREL_INSERT_RECORDS the table's size (default 3,000); `make crashtest`
// runs 1,000 kills over 100,000 records.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "commands/editfixture.h"
#include "commands/recedit.h"
#include "platform/table/rawio.h"
#include "platform/table/tempfiles.h"
#include "support/subprocess.h"

namespace dovrel {
namespace {

using namespace test;
namespace fs = std::filesystem;

const char* const kFiles[] = {"crash.dbf", "crash.dbt", "crname.ntx", "crqty.ntx", "crup.ntx"};

std::string fileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t le(const std::string& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
}

// The table file an insert before record `at` makes of `before`.
std::string inserted(const std::string& before, uint32_t at) {
    const size_t hdr = le(before, 8, 2), rec = le(before, 10, 2);
    const uint32_t n = le(before, 4, 4);
    std::string after = before.substr(0, hdr);
    for (int i = 0; i < 4; ++i) after[4 + static_cast<size_t>(i)] = static_cast<char>((n + 1) >> (8 * i));
    after += before.substr(hdr, (at - 1) * rec);
    after += std::string(rec, ' ');
    after += before.substr(hdr + (at - 1) * rec, (n - at + 1) * rec);
    return after + '\x1a';
}

// Alike but for the last-update date (bytes 1 to 3).
bool sameTable(std::string a, std::string b) {
    if (a.size() < 4 || b.size() < 4) return a == b;
    a.replace(1, 3, "   ");
    b.replace(1, 3, "   ");
    return a == b;
}

int verifyStatus() {
    int st = 0;
    std::vector<std::string> argv{(binaryDir() / "dovrel").string(), "--verify"};
    for (const char* f : kFiles)
        if (std::string(f) != "crash.dbt") argv.push_back(f);
    runProgram(argv, st);
    return st;
}

// python3-dbf's reading: "count name-of-record-at name-of-record-after";
// empty when it cannot read the table.
std::string peerLook(uint32_t at) {
    int st = 0;
    std::string out = runProgram({kPython3, "-c",
                                  "import dbf,sys\nt=dbf.Table('crash.dbf'); t.open(dbf.READ_ONLY)\n"
                                  "p=int(sys.argv[1])\n"
                                  "print(len(t), repr(t[p-1].name.strip()), repr(t[p].name.strip()), "
                                  "t[p].notes is not None)",
                                  std::to_string(at)},
                                 st);
    return st == 0 ? out : "";
}

class InsertCrashTest : public EditFixture {};

TEST_F(InsertCrashTest, AKilledInsertLeavesTheTableAsBeforeOrAsAfter) {
    if (!fs::exists(binaryDir() / "dovrel")) GTEST_SKIP() << "the program is not built";
    int kills = 12;
    uint32_t records = 3000;
    if (const char* k = std::getenv("DOVREL_INSERT_KILLS")) kills = std::max(1, std::atoi(k));
    if (const char* r = std::getenv("DOVREL_INSERT_RECORDS"))
        records = static_cast<uint32_t>(std::max(2, std::atoi(r)));
    const bool python = programSucceeds({kPython3, "-c", "import dbf"});

    // The table: names, quantities, a memo on every seventh record, every
    // fifth record deleted; made in a folder of its own, copied for each kill.
    fs::create_directory("pristine");
    fs::current_path("pristine");
    {
        std::vector<Row> rows;
        for (uint32_t i = 1; i <= records; ++i) {
            Row r{{C("R" + std::to_string(i)), N(static_cast<double>(i % 997)),
                   i % 7 == 0 ? M("memo " + std::to_string(i)) : Value::nil()},
                  i % 5 == 0};
            rows.push_back(std::move(r));
        }
        makeTable("crash.dbf", {{"NAME", 'C', 10, 0}, {"QTY", 'N', 5, 0}, {"NOTES", 'M', 10, 0}}, rows);
        makeIndex("crash.dbf", "crname.ntx", "NAME");
        makeIndex("crash.dbf", "crqty.ntx", "QTY");
        makeIndex("crash.dbf", "crup.ntx", "UPPER(NAME)");
    }
    fs::current_path("..");
    const std::string before = fileBytes("pristine/crash.dbf");
    auto restore = [] {
        for (const auto& e : fs::directory_iterator("."))
            if (e.is_regular_file()) fs::remove(e.path());
        for (const char* f : kFiles) fs::copy_file(fs::path("pristine") / f, f);
    };
    // The insert as the user makes it: the window with its three indexes,
    // the pointer on record p, the Ins key's command.
    auto insertAt = [this](uint32_t p) {
        openWindow("crash.dbf", "crname.ntx");
        WININDEXFI(1, {"CRNAME.NTX", "CRQTY.NTX", "CRUP.NTX"});
        ATTACHINDE(WININDEXFI(1));
        DBGOTO(p);
        EVENTPROCE(kCmdInsertKey);
    };
    // Runs the insert in a child killed before its killAt-th write step (0:
    // never); the wait status, and in steps the write steps it took.
    auto inChild = [&](uint32_t p, int64_t killAt, int64_t* steps = nullptr) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            DBCLOSEALL();
            const int64_t start = rawio::writeSteps();
            rawio::killAtWriteStep(killAt);
            insertAt(p);
            DBCLOSEALL();
            const int64_t n = rawio::writeSteps() - start;
            (void)!write(fds[1], &n, sizeof n);
            _exit(0);
        }
        close(fds[1]);
        int64_t n = 0;
        if (read(fds[0], &n, sizeof n) == sizeof n && steps) *steps = n;
        close(fds[0]);
        int st = 0;
        waitpid(pid, &st, 0);
        return st;
    };
    restore();
    int64_t steps = 0;
    ASSERT_TRUE(WIFEXITED(inChild(records / 2, 0, &steps)));
    ASSERT_GT(steps, 5) << "the insert writes the table and three indexes";

    std::mt19937 rng(20270103);
    long asBefore = 0, asAfter = 0, cutShort = 0, ran = 0;
    for (int i = 0; i < kills; ++i) {
        const uint32_t p = 1 + static_cast<uint32_t>(rng() % records);
        const int64_t killAt = 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(steps + 1));
        SCOPED_TRACE("kill " + std::to_string(i + 1) + ": insert before " + std::to_string(p) +
                     ", killed before write step " + std::to_string(killAt) + " of " + std::to_string(steps));
        restore();
        const int st = inChild(p, killAt);
        if (!WIFSIGNALED(st)) ++ran;

        // Another program reading the table at once sees all of it, as
        // before or as after.
        if (python) {
            const std::string look = peerLook(p);
            ASSERT_FALSE(look.empty()) << "python3-dbf cannot read the table";
            const std::string old = "'R" + std::to_string(p) + "'";
            const std::string next = p < records ? "'R" + std::to_string(p + 1) + "'" : "";
            const bool wasBefore = look.rfind(std::to_string(records) + " " + old, 0) == 0;
            const bool wasAfter = look.rfind(std::to_string(records + 1) + " '' " + old, 0) == 0;
            ASSERT_TRUE(wasBefore || wasAfter) << look;
        }
        const bool pending = tempfiles::interrupted("crash.dbf");
        const int verify = verifyStatus();
        if (pending) {
            ++cutShort;
            EXPECT_EQ(verify, 2) << "--verify reports the change cut short";
        } else {
            EXPECT_EQ(verify, 0) << "as before or as after, the table and its indexes agree";
        }
        // The next open finishes it; the table is as before or as after.
        {
            AreaSelection sel(150);
            ASSERT_TRUE(DBUSEAREA(false, "", "crash.dbf", "", true, false));
            DBCLOSEARE();
        }
        const std::string now = fileBytes("crash.dbf");
        if (sameTable(now, before)) {
            ASSERT_FALSE(pending) << "a committed insert was not finished";
            ++asBefore;
        } else {
            ASSERT_TRUE(sameTable(now, inserted(before, p))) << "neither as before nor as after";
            ++asAfter;
        }
        if (pending) {
            EXPECT_EQ(verifyStatus(), 0);
        }
        if ((i + 1) % 100 == 0) {
            std::printf("%d kills: as before %ld, as after %ld, cut short %ld\n", i + 1, asBefore, asAfter,
                        cutShort);
            std::fflush(stdout);
        }
    }
    std::printf(
        "insert kills %d over %u records (%lld write steps): as before %ld, as after %ld, "
        "cut short between renames %ld, ran to the end %ld\n",
        kills, records, static_cast<long long>(steps), asBefore, asAfter, cutShort, ran);
    EXPECT_GT(asBefore, 0);
    EXPECT_GT(asAfter, 0);
}

}  // namespace
}  // namespace dovrel
