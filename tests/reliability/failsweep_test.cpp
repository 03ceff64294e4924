// Failure sweeps: every change of the table engine and every batch job run
// again and again with its write steps failing from step 1, 2, 3, ... on
// (the engine's failure hook), as on a disk that fills up or a share that
// goes away at that moment. After each run the table, its memo file and its
// indexes must be as they were before (and the user told why, naming the
// file) or as the change leaves them, never anything in between; `--verify`
// must pass and the peers must read the table.
//
// The normal suite sweeps every step of each job in two modes (a disk that
// stays full; one failing write, EIO, with every later write succeeding).
// DOVREL_FAIL_SWEEP=full sweeps four modes (both errors, once and always),
// several records and larger tables whose index pages split, and reads
// every result back with the peers; it prints the steps swept per job.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>

#include "platform/expr/expr.h"
#include "support/crashkit.h"
#include "support/failkit.h"
#include "support/subprocess.h"
#include "support/testenv.h"

namespace dovrel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

class FailSweepEnv : public ::testing::Environment {
public:
    void SetUp() override {
        installExpressionServices();
        rawio::failAtWriteStep(0);  // the test process itself never takes a hook from the environment
    }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new FailSweepEnv);

bool fullSweep() {
    const char* e = std::getenv("DOVREL_FAIL_SWEEP");
    return e && std::string(e) == "full";
}

struct Mode {
    int err;
    bool always;
    const char* name;
};

std::vector<Mode> modes() {
    if (fullSweep())
        return {{ENOSPC, true, "ENOSPC always"},
                {EIO, true, "EIO always"},
                {ENOSPC, false, "ENOSPC once"},
                {EIO, false, "EIO once"}};
    return {{ENOSPC, true, "ENOSPC always"}, {EIO, false, "EIO once"}};
}

std::vector<std::string> indexPaths(const fs::path& dir) {
    std::vector<std::string> v;
    for (int i = 0; i < 3; ++i) v.push_back(crashkit::indexPath(dir, i));
    return v;
}

// The table of the crash kit (check values, a memo field, three indexes)
// with every fifth record deleted, for the packs.
void makePristine(const fs::path& dir, int records, unsigned seed) {
    fs::create_directories(dir);
    crashkit::quietErrors();
    ASSERT_TRUE(crashkit::makeTable(dir, records, seed));
    ASSERT_TRUE(DBUSEAREA(true, "", crashkit::tablePath(dir), "", false));
    for (uint32_t r = 2; r <= LASTREC(); r += 5) {
        DBGOTO(r);
        DBDELETE();
    }
    DBCLOSEALL();
}

bool openAll(const fs::path& dir, bool shared) {
    if (!DBUSEAREA(true, "", crashkit::tablePath(dir), "", shared)) return false;
    for (int i = 0; i < 3; ++i)
        if (!ORDLISTADD(crashkit::indexPath(dir, i))) return false;
    ORDSETFOCU(0);
    return true;
}

struct Job {
    const char* name;
    // Each record is judged on its own (a command over many records is all
    // or nothing for each record, not for the whole run).
    bool perRecord;
    bool seeded;  // the seed chooses what it changes (else one seed is enough)
    std::function<void(const fs::path&, unsigned)> run;
};

std::vector<Job> engineJobs() {
    return {
        {"append", false, true,
         [](const fs::path& d, unsigned seed) {
             std::mt19937 rng(seed);
             if (!openAll(d, true)) return;
             DBAPPEND();
             if (NETERR()) return;
             crashkit::fillRecord(static_cast<long>(RECNO()), rng);
             DBUNLOCK();
         }},
        {"append exclusive", false, true,
         [](const fs::path& d, unsigned seed) {
             std::mt19937 rng(seed);
             if (!openAll(d, false)) return;
             DBAPPEND();
             crashkit::fillRecord(static_cast<long>(RECNO()), rng);
             DBCOMMIT();
         }},
        {"edit", false, true,
         [](const fs::path& d, unsigned seed) {
             std::mt19937 rng(seed);
             if (!openAll(d, true)) return;
             const uint32_t r = 1 + seed % LASTREC();
             DBGOTO(r);
             if (!RLOCK()) return;
             crashkit::fillRecord(static_cast<long>(r), rng);
             DBUNLOCK();
         }},
        {"delete", false, true,
         [](const fs::path& d, unsigned seed) {
             if (!openAll(d, true)) return;
             DBGOTO(1 + seed % LASTREC());
             if (!RLOCK()) return;
             DBDELETE();
             DBUNLOCK();
         }},
        {"replace", true, false,
         [](const fs::path& d, unsigned) {
             // A change of one field over every record, as Replace makes it.
             if (!openAll(d, false)) return;
             for (DBGOTOP(); !DBEOF(); DBSKIP()) {
                 std::string name = crashkit::rtrim(FIELDGET(2).s);
                 std::string memo = FIELDGET(5).s;
                 long id = static_cast<long>(FIELDGET(1).n);
                 std::string renamed = "Z" + name.substr(0, 28);
                 FIELDPUT(2, Value::chr(renamed));
                 FIELDPUT(4, Value::chr(crashkit::checkValue(id, renamed, memo)));
                 DBCOMMIT();
             }
         }},
        {"pack", false, false,
         [](const fs::path& d, unsigned) {
             if (openAll(d, false)) DBPACK();
         }},
        {"zap", false, false,
         [](const fs::path& d, unsigned) {
             if (openAll(d, false)) DBZAP();
         }},
        {"insert", false, false,
         [](const fs::path& d, unsigned seed) {
             if (openAll(d, false)) currentArea().insertBlank(1 + seed % LASTREC());
         }},
        {"create index", false, false,
         [](const fs::path& d, unsigned) {
             if (DBUSEAREA(true, "", crashkit::tablePath(d), "", false))
                 ORDCREATE(crashkit::indexPath(d, 1), "", "LEFT(NAME, 5) + STR(ID, 8)");
         }},
        {"reindex", false, false,
         [](const fs::path& d, unsigned) {
             if (openAll(d, false)) ORDLISTREB();
         }},
    };
}

struct Tally {
    std::map<std::string, long> steps;           // job -> failing runs swept
    std::map<std::string, long> leftovers;       // job -> runs that left what only a rebuild mends
    std::map<std::string, long> finishedAtOpen;  // job -> runs whose change the next open finished
    long readBack = 0;                           // runs checked by --verify and python3-dbf too
    long faults = 0;
};

void sweepJob(const Job& job, const fs::path& pristine, const fs::path& work, unsigned seed, Tally& tally) {
    const std::vector<std::string> ix = indexPaths(work);
    const std::string t = crashkit::tablePath(work);
    failkit::copyFolder(pristine, work);
    const failkit::State before = failkit::readState(t, ix);
    ASSERT_TRUE(before.clean()) << before.text();
    const int64_t total = crashkit::countSteps([&] { job.run(work, seed); });
    ASSERT_GT(total, 0) << job.name;
    const failkit::State after = failkit::readState(t, ix);
    ASSERT_TRUE(after.clean()) << job.name << ": " << after.text();
    // (A rebuild of sound indexes gives the same entries: its after is its before.)
    ASSERT_TRUE(!(after == before) || std::string(job.name) == "reindex") << job.name << " changed nothing";
    const fs::path mendDir = work.string() + "-mend", nextDir = work.string() + "-next";
    auto mend = [&] {
        failkit::copyFolder(work, mendDir);
        failkit::reindex(crashkit::tablePath(mendDir), indexPaths(mendDir));
        return failkit::readState(crashkit::tablePath(mendDir), indexPaths(mendDir));
    };
    // A long job (a change over every record repeats the same steps) is
    // swept at an even spread of at most 2,500 steps, the first and the last among them.
    const int64_t stride = std::max<int64_t>(1, total / 2500);
    for (const Mode& m : modes()) {
        for (int64_t k = 1; k <= total; k = (k == total || k + stride <= total) ? k + stride : total) {
            failkit::copyFolder(pristine, work);
            failkit::Outcome o = failkit::runFailing(k, m.err, m.always, [&] { job.run(work, seed); });
            failkit::State now = failkit::readState(t, ix);
            std::vector<std::string> left = failkit::leftovers(work);
            fs::path judged = work;  // the folder whose state is judged
            if (failkit::cutShort(left)) {
                // Committed before the failure: judged as the next open finishes it.
                failkit::copyFolder(work, nextDir);
                failkit::openAlone(crashkit::tablePath(nextDir));
                now = failkit::readState(crashkit::tablePath(nextDir), indexPaths(nextDir));
                left = failkit::leftovers(nextDir);
                judged = nextDir;
                ++tally.finishedAtOpen[job.name];
            }
            failkit::Judgement j = failkit::judge(before, after, now, o, left, job.perRecord, !m.always, mend);
            ++tally.steps[job.name];
            // The long sweep also asks the program's own --verify (it passes
            // on a state before or after and reports what only a rebuild
            // mends), and python3-dbf for the count, on every tenth run.
            if (fullSweep() && j.verdict != failkit::Verdict::Wrong && tally.steps[job.name] % 10 == 1) {
                const std::string dovrel = (test::binaryDir() / "dovrel").string();
                int vs = -1;
                const std::string jt = crashkit::tablePath(judged);
                const std::vector<std::string> jx = indexPaths(judged);
                const std::string v =
                    test::runProgram({dovrel, "--verify", jt, jx[0], jx[1], jx[2]}, vs, test::Stderr::Merge);
                EXPECT_EQ(vs, now.extras.empty() ? 0 : 2)
                    << job.name << ", " << m.name << ", step " << k << ": " << v;
                const test::PeerReader& peer = test::peerReader("python dbf");
                if (test::installed(peer)) {
                    int ps = -1;
                    const std::string listing = test::peerRead(peer, jt, ps);
                    EXPECT_EQ(ps, 0) << job.name << ", step " << k;
                    EXPECT_EQ(listing.rfind("count=" + std::to_string(now.count), 0), 0u)
                        << job.name << ", step " << k << ": " << listing.substr(0, 40);
                }
                ++tally.readBack;
            }
            if (j.verdict == failkit::Verdict::Leftover) {
                ++tally.leftovers[job.name];
                // What an append could not undo goes with the next append of
                // that record number, once the disk takes writes again.
                if (std::string(job.name).rfind("append", 0) == 0 && now.count == before.count) {
                    failkit::Outcome next =
                        failkit::runFailing(0, m.err, m.always, [&] { job.run(work, seed + 1); });
                    const failkit::State mended = failkit::readState(t, ix);
                    EXPECT_TRUE(next.exited && next.messages == 0 && mended.clean() &&
                                mended.count == before.count + 1)
                        << job.name << ", " << m.name << ", failing from step " << k
                        << ", then an append: " << mended.text();
                }
            }
            if (j.verdict != failkit::Verdict::Wrong) continue;
            ++tally.faults;
            ADD_FAILURE() << job.name << ", " << m.name << ", failing from step " << k << " of " << total
                          << " (seed " << seed << "): " << j.why;
            break;  // one report a job and mode is enough to act on
        }
    }
}

TEST(FailSweep, EveryEngineChangeIsAllOrNothingUnderAFailingDisk) {
    TempDir dir(true);
    const bool full = fullSweep();
    const std::vector<int> sizes = full ? std::vector<int>{60, 700} : std::vector<int>{60};
    const int seeds = full ? 4 : 1;
    Tally tally;
    for (int size : sizes) {
        const fs::path pristine = dir / ("pristine" + std::to_string(size)), work = dir / "work";
        makePristine(pristine, size, static_cast<unsigned>(size));
        for (const Job& job : engineJobs())
            for (int s = 0; s < (job.seeded ? seeds : 1); ++s) {
                SCOPED_TRACE(std::string(job.name) + ", " + std::to_string(size) + " records");
                sweepJob(job, pristine, work, 17u + 31u * static_cast<unsigned>(s), tally);
            }
    }
    {
        for (auto& [name, n] : tally.steps)
            std::printf(
                "swept %-18s %6ld failing runs, %4ld left what only a rebuild mends, %4ld finished at "
                "the next open\n",
                name.c_str(), n, tally.leftovers[name], tally.finishedAtOpen[name]);
        std::printf("partial changes found: %ld; runs read back by --verify and python3-dbf: %ld\n", tally.faults,
                    tally.readBack);
    }
}

// The batch jobs, run as the program: every failing step from 1 on until
// the job gets through; each failure exits with status 4 and a message
// naming the file and the reason, leaves the files before or after, and
// `--verify` passes on them.
TEST(FailSweep, BatchJobsUnderAFailingDiskExitWithTheReasonAndLeaveBeforeOrAfter) {
    const std::string dovrel = (test::binaryDir() / "dovrel").string();
    if (!fs::exists(dovrel)) GTEST_SKIP() << "the program is not built: " << dovrel;
    TempDir dir(true);
    const fs::path pristine = dir / "pristine", work = dir / "work", nextDir = dir / "work-next";
    makePristine(pristine, 80, 5);
    const test::PeerReader& dbfread = test::peerReader("dbfread");
    const bool peer = test::installed(dbfread);
    const std::vector<std::string> ix = indexPaths(work);
    const std::string t = crashkit::tablePath(work);
    struct BatchJob {
        const char* name;
        std::vector<std::string> args;
    };
    const std::vector<BatchJob> jobs = {
        {"--pack", {"--pack", t, ix[0], ix[1], ix[2]}},
        {"--create-index", {"--create-index", t, ix[1], "UPPER(NAME) + STR(ID, 8)"}},
        {"--reindex", {"--reindex", t, ix[0], ix[1], ix[2]}},
    };
    failkit::copyFolder(pristine, work);
    const failkit::State before = failkit::readState(t, ix);
    const fs::path mendDir = dir / "mend";
    auto mend = [&] {
        failkit::copyFolder(work, mendDir);
        failkit::reindex(crashkit::tablePath(mendDir), indexPaths(mendDir));
        return failkit::readState(crashkit::tablePath(mendDir), indexPaths(mendDir));
    };
    for (const BatchJob& job : jobs) {
        failkit::copyFolder(pristine, work);
        int status = -1;
        std::vector<std::string> argv = {dovrel};
        argv.insert(argv.end(), job.args.begin(), job.args.end());
        test::runProgram(argv, status);
        ASSERT_EQ(status, 0) << job.name;
        const failkit::State after = failkit::readState(t, ix);
        for (const Mode& m : modes()) {
            int64_t k = 1;
            long leftoverRuns = 0;
            for (;; ++k) {
                ASSERT_LT(k, 1000) << job.name << " never got through";
                failkit::copyFolder(pristine, work);
                std::string hook = "DOVREL_TEST_FAIL_AT=" + std::to_string(k) +
                                   (m.err == EIO ? ":EIO" : ":ENOSPC") + (m.always ? ":always" : ":once");
                std::vector<std::string> failing = {"/usr/bin/env", hook};
                failing.insert(failing.end(), argv.begin(), argv.end());
                const std::string said = test::runProgram(failing, status, test::Stderr::Merge);
                failkit::State now = failkit::readState(t, ix);
                std::vector<std::string> left = failkit::leftovers(work);
                const bool cut = failkit::cutShort(left);
                if (cut) {
                    // Committed before the failure: judged as the next open finishes it.
                    failkit::copyFolder(work, nextDir);
                    failkit::openAlone(crashkit::tablePath(nextDir));
                    now = failkit::readState(crashkit::tablePath(nextDir), indexPaths(nextDir));
                    left = failkit::leftovers(nextDir);
                }
                SCOPED_TRACE(std::string(job.name) + ", " + m.name + ", failing from step " + std::to_string(k));
                failkit::Outcome o;
                o.exited = status == 0 || status == 4;
                o.messages = status != 0;
                o.reasonNamed =
                    said.rfind("dovrel: ", 0) == 0 && said.find(std::strerror(m.err)) != std::string::npos;
                o.first = said;
                failkit::Judgement j = failkit::judge(before, after, now, o, left, false, !m.always, mend);
                ASSERT_NE(j.verdict, failkit::Verdict::Wrong) << j.why << "\n" << said;
                if (j.verdict == failkit::Verdict::Leftover) ++leftoverRuns;
                if (status == 0) {
                    // Past the job's last step (or a failure it could mend).
                    EXPECT_EQ(j.verdict, failkit::Verdict::After);
                    break;
                }
                // --verify passes on what a failure left, and reports what a
                // failure that could not be undone left (a change cut short
                // among them).
                int vs = -1;
                std::vector<std::string> verify = {dovrel, "--verify", t, ix[0], ix[1], ix[2]};
                const std::string v = test::runProgram(verify, vs, test::Stderr::Merge);
                EXPECT_EQ(vs, now.extras.empty() && !cut ? 0 : 2) << v;
                if (peer && (fullSweep() || k == 1)) {
                    int ps = -1;
                    const std::string listing = test::peerRead(dbfread, t, ps);
                    EXPECT_EQ(ps, 0);
                    EXPECT_EQ(listing.rfind("count=" + std::to_string(now.count), 0), 0u) << listing.substr(0, 40);
                }
            }
            std::printf("swept %-16s %-14s %4lld failing runs, %3ld left what only a rebuild mends\n", job.name,
                        m.name, static_cast<long long>(k), leftoverRuns);
        }
    }
}

}  // namespace
}  // namespace dovrel
