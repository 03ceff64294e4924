// `dovrel --pack` killed before each of its write steps in turn (the
// engine's DOVREL_TEST_KILL_AT hook, in the real program): the table and
// its three indexes are left as they were or, once `--verify --repair` has
// finished a change cut short between its renames, exactly as a pack run
// to its end leaves them; --verify reports the cut-short state before
// that; python3-dbf reads the table either way; and a table with records
// past its header's count is refused, naming them.
//
// DOVREL_PACK_KILL_ROUNDS sets the number of tables packed (default 1,
// each killed at every step; 8 rounds make about 170 kills).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/expr/expr.h"
#include "platform/table/tabletest.h"
#include "platform/table/tempfiles.h"
#include "support/crashkit.h"
#include "support/subprocess.h"

namespace dovrel {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;

std::string dovrelProgram() { return (test::binaryDir() / "dovrel").string(); }

// The pack command line: the table and its three indexes.
std::vector<std::string> packArgs(const fs::path& dir, const std::string& option, long killAt = 0) {
    std::vector<std::string> a;
    if (killAt > 0) a = {"/usr/bin/env", "DOVREL_TEST_KILL_AT=" + std::to_string(killAt)};
    a.push_back(dovrelProgram());
    a.push_back(option);
    if (option == "--verify --repair") {
        a.back() = "--verify";
        a.push_back("--repair");
    }
    a.push_back(crashkit::tablePath(dir));
    for (int i = 0; i < 3; ++i) a.push_back(crashkit::indexPath(dir, i));
    return a;
}

bool sameTable(std::string a, std::string b) {
    if (a.size() < 4 || b.size() < 4) return a == b;
    a.replace(1, 3, "   ");
    b.replace(1, 3, "   ");
    return a == b;
}

// python3-dbf's record count, -1 when it cannot read the table, -2 when it
// is not installed.
long peerCount(const std::string& table) {
    int st = 0;
    if (!test::programSucceeds({test::kPython3, "-c", "import dbf"})) return -2;
    std::string out = test::runProgram(
        {test::kPython3, "-c",
         "import dbf,sys\nt=dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY)\nprint(sum(1 for r in t if r.chk is not "
         "None))",
         table},
        st);
    return st == 0 ? std::atol(out.c_str()) : -1;
}

class PackKillEnv : public ::testing::Environment {
public:
    void SetUp() override { installExpressionServices(); }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new PackKillEnv);

TEST(PackKill, AKilledPackLeavesTheTableAndIndexesAsBeforeOrAsAfter) {
    if (!fs::exists(dovrelProgram())) GTEST_SKIP() << "the program is not built: " << dovrelProgram();
    test::ErrorLog log;
    int rounds = 1;
    if (const char* r = std::getenv("DOVREL_PACK_KILL_ROUNDS")) rounds = std::max(1, std::atoi(r));
    TempDir root(true);
    long kills = 0, asBefore = 0, asAfter = 0, cutShort = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path pristine = root / ("pristine" + std::to_string(round)), after = root / "after",
                       work = root / "work";
        fs::create_directories(pristine);
        ASSERT_TRUE(crashkit::makeTable(pristine, 120 + 40 * round, static_cast<unsigned>(round + 1)));
        crashkit::quietErrors();
        ASSERT_TRUE(DBUSEAREA(true, "", crashkit::tablePath(pristine), "", false));
        for (uint32_t r = 1 + static_cast<uint32_t>(round) % 3; r <= LASTREC(); r += 3) {
            DBGOTO(r);
            DBDELETE();
        }
        DBCLOSEALL();
        crashkit::copyFolder(pristine, after);
        int st = 0;
        test::runProgram(packArgs(after, "--pack"), st);
        ASSERT_EQ(st, 0) << "the pack run to its end";
        const std::string tableBefore = readFile(crashkit::tablePath(pristine)),
                          tableAfter = readFile(crashkit::tablePath(after));
        const long countBefore = peerCount(crashkit::tablePath(pristine)),
                   countAfter = peerCount(crashkit::tablePath(after));
        bool ranToEnd = false;
        for (long k = 1; k < 400 && !ranToEnd; ++k) {
            SCOPED_TRACE("killed before write step " + std::to_string(k));
            crashkit::copyFolder(pristine, work);
            test::runProgram(packArgs(work, "--pack", k), st);
            ranToEnd = st == 0;
            if (!ranToEnd) ++kills;
            const std::string table = crashkit::tablePath(work);
            // What another program reads at once: a whole table, before or after.
            const long peer = peerCount(table);
            if (peer != -2) {
                EXPECT_TRUE(peer == countBefore || peer == countAfter) << peer;
            }
            if (tempfiles::interrupted(table)) {
                ++cutShort;
                std::string out = test::runProgram(packArgs(work, "--verify"), st);
                EXPECT_EQ(st, 2) << "--verify reports the change cut short";
                EXPECT_NE(out.find("cut short"), std::string::npos) << out;
            }
            // The next exclusive open finishes what was committed and sweeps
            // what was not.
            std::string out = test::runProgram(packArgs(work, "--verify --repair"), st, test::Stderr::Merge);
            ASSERT_EQ(st, 0) << out;
            EXPECT_FALSE(tempfiles::interrupted(table));
            EXPECT_EQ(crashkit::leftovers(work), std::vector<std::string>{});
            const std::string now = readFile(table);
            if (sameTable(now, tableBefore)) {
                ++asBefore;
            } else {
                ASSERT_TRUE(sameTable(now, tableAfter)) << "neither as before nor as after";
                ++asAfter;
            }
            crashkit::Report r = crashkit::check(work);
            ASSERT_TRUE(r.clean()) << r.text();
        }
        EXPECT_TRUE(ranToEnd);
    }
    std::printf("pack kills %ld: as before %ld, as after %ld, cut short between renames %ld\n", kills, asBefore,
                asAfter, cutShort);
    EXPECT_GT(asBefore, 0);
    EXPECT_GT(asAfter, 0);
    EXPECT_GT(cutShort, 0);
}

TEST(PackKill, PackRefusesRecordsPastTheHeaderCountAndRepairSavesThem) {
    if (!fs::exists(dovrelProgram())) GTEST_SKIP() << "the program is not built: " << dovrelProgram();
    test::ErrorLog log;
    TempDir dir;
    ASSERT_TRUE(crashkit::makeTable(dir.path(), 10));
    crashkit::quietErrors();
    ASSERT_TRUE(DBUSEAREA(true, "", crashkit::tablePath(dir.path()), "", false));
    DBGOTO(2);
    DBDELETE();
    DBCLOSEALL();
    // The header counts 8 of the 10 records, as after another program's crash.
    std::string bytes = readFile(crashkit::tablePath(dir.path()));
    bytes[4] = 8;
    test::writeFile(crashkit::tablePath(dir.path()), bytes);
    int st = 0;
    std::string out = test::runProgram(packArgs(dir.path(), "--pack"), st, test::Stderr::Merge);
    EXPECT_NE(st, 0) << out;
    EXPECT_NE(out.find("records 9 to 10"), std::string::npos) << out;
    EXPECT_NE(out.find("--verify --repair"), std::string::npos) << out;
    EXPECT_EQ(readFile(crashkit::tablePath(dir.path())), bytes) << "nothing was packed";
    // Counted first, the records are kept by the pack.
    test::runProgram(packArgs(dir.path(), "--verify --repair"), st);
    test::runProgram(packArgs(dir.path(), "--pack"), st);
    EXPECT_EQ(st, 0);
    ASSERT_TRUE(DBUSEAREA(true, "", crashkit::tablePath(dir.path()), "", true));
    EXPECT_EQ(LASTREC(), 9u);
    DBCLOSEALL();
    const long peer = peerCount(crashkit::tablePath(dir.path()));
    if (peer != -2) {
        EXPECT_EQ(peer, 9);
    }
}

}  // namespace
}  // namespace dovrel
