// Crash safety of the table engine: a process killed before any chosen
// write step (the engine's countdown hook, not timing luck), a full disk
// (a file size limit), an open racing a pack in other processes, a busy
// append lock, and index files whose key would change data.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/table/ntxfile.h"
#include "platform/table/ntxorder.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "platform/expr/expr.h"
#include "support/crashkit.h"
#include "platform/table/tabletest.h"

namespace dovrel {
namespace {

namespace fs = std::filesystem;
using test::ErrorLog;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Index keys other than plain fields need the expression services.
class CrashSafetyEnv : public ::testing::Environment {
public:
    void SetUp() override { installExpressionServices(); }
};
// The namespace-scope initializer registers the environment before main runs the tests, and
// GoogleTest owns and deletes the object. SetUp then runs once, ahead of the first test.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new CrashSafetyEnv);

// The kill steps tried for an operation of `total` steps: every one when
// there are few, else an even spread that keeps the first and last.
std::vector<int64_t> killSteps(int64_t total, int64_t most) {
    std::vector<int64_t> at;
    // Integer division makes `most` a guide, not a hard cap. With total 450 and most 200 the
    // stride is 2, giving 1, 3, ... 449 and then 450, which is 226 steps; with total 399 the
    // stride is 1 and all 399 are tried.
    int64_t stride = std::max<int64_t>(1, total / most);
    for (int64_t k = 1; k <= total; k += stride) at.push_back(k);
    // The stride can jump past the last step, so it is added when missing. A total of 0 gives the
    // single entry 0.
    if (at.empty() || at.back() != total) at.push_back(total);
    return at;
}

// Counts the write steps of one full writer run, then replays that run on fresh copies, killing it
// before a chosen step each time. Every kill must leave a sound state; extra index entries are
// allowed at that point, but not after mend().
TEST(CrashSafety, AWriterKilledAtAnyWriteStepLeavesEverySoundAndMendable) {
    ErrorLog log;
    TempDir dir(true);
    fs::path pristine = dir / "pristine", work = dir / "work";
    fs::create_directories(pristine);
    ASSERT_TRUE(crashkit::makeTable(pristine, 120));
    // The seed is fixed so that each replay does the same work, which is what lets a step number
    // from the counting run name the same point in a killed run.
    auto run = [&] { crashkit::writer(work, 7, 40); };
    crashkit::copyFolder(pristine, work);
    int64_t total = crashkit::countSteps(run);
    ASSERT_GT(total, 100) << "the run writes records, memos, pages and headers";
    int kills = 0, tried = 0;
    for (int64_t k : killSteps(total, 200)) {
        crashkit::copyFolder(pristine, work);
        if (crashkit::runKilled(k, run)) ++kills;
        crashkit::Report r = crashkit::check(work);
        // sound() is the weaker test and tolerates extra entries; clean(), used below to choose
        // what to rebuild, does not.
        ASSERT_TRUE(r.sound()) << "killed before write step " << k << " of " << total << ": " << r.text();
        // Rebuilding (three synced files each time) is tried on every
        // eighth kill and wherever the kill left extra entries.
        if (++tried % 8 != 0 && r.clean()) continue;
        ASSERT_TRUE(crashkit::mend(work));
        crashkit::Report mended = crashkit::check(work);
        ASSERT_TRUE(mended.clean()) << "after the rebuild, step " << k << ": " << mended.text();
        // The count is compared with the one found after the kill, not with the pristine table,
        // because the writer may have finished appends before it died.
        ASSERT_EQ(mended.records, r.records) << "rebuilding the indexes keeps every record";
    }
    // Guards against a sweep in which the countdown hook hardly fires: runs that reach their end
    // would pass the checks above without testing a crash.
    EXPECT_GT(kills, 100);
}

TEST(CrashSafety, NavigationAndSeekPassOverEntriesWhoseKeyTheRecordLacks) {
    ErrorLog log;
    TempDir dir;
    std::string t = (dir / "t.dbf").string(), ix = (dir / "t.ntx").string();
    test::makeTable(t, {"ALPHA", "BRAVO", "CHARLIE"});
    ASSERT_TRUE(DBUSEAREA(true, "", t, "", false));
    ASSERT_TRUE(ORDCREATE(ix, "", "NAME"));
    // An extra entry for record 2 under a key it does not have, as a crash
    // between adding the new entry and writing the record leaves it.
    auto* order = dynamic_cast<NtxOrder*>(currentArea().orders()[0].get());
    ASSERT_NE(order, nullptr);
    // Inserting through the index file bypasses the table, so record 2 now has entries under both
    // AZURE and BRAVO while its NAME is still BRAVO. AZURE sorts between ALPHA and BRAVO, so a
    // walk that trusted the index would visit 1, 2, 2, 3.
    order->file().insert("AZURE", 2);
    std::vector<uint32_t> seen;
    for (DBGOTOP(); !DBEOF(); DBSKIP()) seen.push_back(RECNO());
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3}));
    seen.clear();
    // The backward walk is checked on its own because it meets the true entry BRAVO before the
    // extra one, the reverse of the forward order.
    for (DBGOBOTTOM(); !BOF(); DBSKIP(-1)) seen.push_back(RECNO());
    EXPECT_EQ(seen, (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_FALSE(DBSEEK(Value::chr("AZURE"))) << "the record under that key has another";
    EXPECT_TRUE(DBSEEK(Value::chr("BRAVO")));
    EXPECT_EQ(RECNO(), 2u);
    EXPECT_FALSE(verifyOrders(currentArea()).empty()) << "the checker still reports the extra entry";
}

// Kills a pack before each of its write steps and sorts the results by the bytes of T.DBF: either
// it is the old table and no other file has changed, or it is the complete packed table. Nothing
// between the two is accepted.
TEST(CrashSafety, APackWithIndexesChangesNothingUntilItsRenames) {
    ErrorLog log;
    TempDir dir(true);
    fs::path pristine = dir / "pristine", work = dir / "work";
    fs::create_directories(pristine);
    ASSERT_TRUE(crashkit::makeTable(pristine, 90));
    ASSERT_TRUE(DBUSEAREA(true, "", crashkit::tablePath(pristine), "", false));
    // Marks records 1, 4, ... 88, which is 30 of the 90, so the pack has 60 to keep and the packed
    // table differs from the old one.
    for (uint32_t r = 1; r <= 90; r += 3) {
        DBGOTO(r);
        DBDELETE();
    }
    DBCLOSEALL();
    auto pack = [&] {
        if (!DBUSEAREA(true, "", crashkit::tablePath(work), "", false)) return;
        for (int i = 0; i < 3; ++i) ORDLISTADD(crashkit::indexPath(work, i));
        DBPACK();
    };
    std::map<std::string, std::string> before;
    for (const char* f : {"T.DBF", "T.DBT", "BYID.NTX", "BYNAME.NTX", "BYLEN.NTX"})
        before[f] = readFile(pristine / f);
    crashkit::copyFolder(pristine, work);
    int64_t total = crashkit::countSteps(pack);
    ASSERT_GT(total, 5);
    // countSteps lets the job run to its end, so the work folder now holds a finished pack. Its
    // table is the reference for the killed runs.
    const std::string packedTable = readFile(work / "T.DBF");
    int between = 0;
    for (int64_t k = 1; k <= total; ++k) {
        crashkit::copyFolder(pristine, work);
        ASSERT_TRUE(crashkit::runKilled(k, pack));
        std::string table = readFile(work / "T.DBF");
        // An old table requires the memo file and all three indexes to be old too, so this also
        // checks that no index is replaced ahead of the table.
        if (table == before["T.DBF"]) {
            for (auto& [name, bytes] : before)
                ASSERT_EQ(readFile(work / name), bytes) << name << " changed, killed before step " << k;
        } else {
            ASSERT_EQ(table, packedTable) << "killed before step " << k;
            if (!crashkit::check(work).clean()) ++between;  // killed between the renames
        }
        // The next exclusive open clears what the killed pack left.
        ASSERT_TRUE(DBUSEAREA(true, "", crashkit::tablePath(work), "", false));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(ORDLISTADD(crashkit::indexPath(work, i)));
        DBCLOSEALL();
        // Checked only after the table and its three indexes have been opened with exclusive use,
        // since that open is what removes a dead process's files.
        ASSERT_EQ(crashkit::leftovers(work), std::vector<std::string>{}) << "killed before step " << k;
    }
    EXPECT_LE(between, 3) << "only a kill between the renames of the table and its indexes shows";
    EXPECT_TRUE(log.errors.empty());
}

// Kills a rebuild of BYNAME.NTX before each write step. The file must hold its old bytes or be a
// complete index with the expected key and the right entries for the table.
TEST(CrashSafety, RebuildsPutAWholeIndexInPlace) {
    ErrorLog log;
    TempDir dir(true);
    fs::path pristine = dir / "pristine", work = dir / "work";
    fs::create_directories(pristine);
    ASSERT_TRUE(crashkit::makeTable(pristine, 150));
    const std::string oldIndex = readFile(pristine / "BYNAME.NTX");
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string key;  // the key the new index has
    };
    std::vector<Case> cases = {
        {"reindex",
         [&] {
             if (DBUSEAREA(true, "", crashkit::tablePath(work), "", false) &&
                 ORDLISTADD(crashkit::indexPath(work, 1)))
                 ORDLISTREB();
         },
         "NAME"},
        {"create over an index",
         [&] {
             // This key differs from the old index's NAME, so the key read back from the file
             // shows which index is in place.
             if (DBUSEAREA(true, "", crashkit::tablePath(work), "", false))
                 ORDCREATE(crashkit::indexPath(work, 1), "", "UPPER(NOTES) + NAME");
         },
         "UPPER(NOTES) + NAME"},
    };
    for (const Case& c : cases) {
        crashkit::copyFolder(pristine, work);
        int64_t total = crashkit::countSteps(c.run);
        ASSERT_GT(total, 1) << c.what;
        for (int64_t k = 1; k <= total; ++k) {
            crashkit::copyFolder(pristine, work);
            ASSERT_TRUE(crashkit::runKilled(k, c.run)) << c.what;
            std::string now = readFile(work / "BYNAME.NTX");
            // A reindex keeps the same key and could produce the same bytes as before; then this
            // branch is passed over and only the exclusive open below is tested.
            if (now != oldIndex) {
                std::string key;
                ASSERT_TRUE(readNtxKeyExpression(crashkit::indexPath(work, 1), key));
                EXPECT_EQ(key, c.key) << c.what << ", killed before step " << k;
                // Opened shared and read-only, so the index is judged before the exclusive open
                // further down tidies the folder.
                ASSERT_TRUE(DBUSEAREA(true, "", crashkit::tablePath(work), "", true, true));
                ASSERT_TRUE(ORDLISTADD(crashkit::indexPath(work, 1)));
                EXPECT_EQ(verifyOrders(currentArea()), std::vector<std::string>{})
                    << c.what << ", killed before step " << k;
                DBCLOSEALL();
            }
            ASSERT_TRUE(DBUSEAREA(true, "", crashkit::tablePath(work), "", false));
            ASSERT_TRUE(ORDLISTADD(crashkit::indexPath(work, 1)));
            DBCLOSEALL();
            ASSERT_EQ(crashkit::leftovers(work), std::vector<std::string>{}) << c.what << ", step " << k;
        }
    }
    EXPECT_TRUE(log.errors.empty());
}

// Runs work in a child whose files may not grow past `limit` bytes (the
// write that would fails with EFBIG, as on a full disk); the child's exit
// status is work's result.
int withFileSizeLimit(off_t limit, const std::function<int()>& work) {
    // Empties the stdio buffers before the fork; otherwise the child would inherit pending output
    // and could print it a second time.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit holds for each file the child writes, not for their sum. SIGXFSZ has to be
        // ignored first, because its default action would end the child instead of letting the
        // write return an error.
        struct rlimit rl = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        // The child must end here. If it returned, it would carry on with the caller's test and
        // run the destructors of the parent's objects, such as the one for the temporary folder.
        std::_Exit(work());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Adding 100 keeps a death by signal apart from the results work returns: signal 11 gives 111,
    // not the 11 used for a failed check.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Packs a table under a file size limit that the new table fits and the new index does not. The
// pack must fail with a message naming the index, and both files must keep their old bytes.
TEST(CrashSafety, AFullDiskLeavesTheTableAndItsIndexesAsTheyWere) {
    ErrorLog log;
    TempDir dir;
    std::string t = (dir / "t.dbf").string(), ix = (dir / "t.ntx").string();
    ASSERT_TRUE(DBCREATE(t, {{"NAME", 'C', 200, 0}}));
    ASSERT_TRUE(DBUSEAREA(true, "", t, "", false));
    for (int i = 0; i < 200; ++i) {
        DBAPPEND();
        // 7919 and 200 share no factor, so the 200 names are all different and come in scattered
        // order: 0, 119, 38, 157 and so on.
        FIELDPUT(1, Value::chr("NAME " + std::to_string(i * 7919 % 200)));
        if (i % 4 == 0) DBDELETE();
    }
    ASSERT_TRUE(ORDCREATE(ix, "", "NAME"));
    DBCLOSEALL();
    const std::string table = readFile(t), index = readFile(ix);
    // Room for the packed table (150 records of 201 bytes) but not for its
    // new index (150 keys of 200 bytes, four to a page).
    const off_t limit = static_cast<off_t>(table.size());
    ASSERT_GT(index.size(), table.size());
    int status = withFileSizeLimit(limit, [&] {
        // Keeps only the first error, so that a later one following from it cannot hide the file
        // and reason being checked.
        std::string message;
        ERRORBLOCK([&](ErrorObject& e) {
            if (message.empty()) message = e.FILENAME + ": " + e.DESCRIPTIO.value_or("");
            return ErrorAnswer::byDefault();
        });
        // Status 10 means the set-up failed in the child and 11 that the message was wrong, which
        // tells the two apart in the parent.
        if (!DBUSEAREA(true, "", t, "", false) || !ORDLISTADD(ix)) return 10;
        DBPACK();
        DBCLOSEALL();
        // The failure names the index and the reason.
        return message.find("t.ntx") != std::string::npos &&
                       message.find(std::strerror(EFBIG)) != std::string::npos
                   ? 0
                   : 11;
    });
    EXPECT_EQ(status, 0) << "the pack's failure names the index file and the reason";
    EXPECT_EQ(readFile(t), table) << "the table is as it was";
    EXPECT_EQ(readFile(ix), index) << "the index is as it was";
    // No open comes between the failure and this check, so the failed pack must have removed its
    // own temporary files.
    EXPECT_EQ(crashkit::leftovers(dir.path()), std::vector<std::string>{});
}

// Changes two plain fields and a memo in one record, with room for the plain fields but not the
// memo. The memo's failure must hold back the whole record.
TEST(CrashSafety, AChangeWhoseMemoCannotBeStoredIsNotWrittenAtAll) {
    ErrorLog log;
    TempDir dir;
    std::string t = (dir / "t.dbf").string();
    test::makeTable(t, {"KEEP"}, true);
    const std::string table = readFile(t);
    const off_t memoSize = static_cast<off_t>(fs::file_size(dir / "t.dbt"));
    // The limit leaves 1024 bytes of growth for the memo file, far less than the 20000-byte memo
    // put below.
    int status = withFileSizeLimit(memoSize + 1024, [&] {
        int errors = 0;
        ERRORBLOCK([&](ErrorObject& e) {
            errors += e.GENCODE == EG_WRITE;
            return ErrorAnswer::byDefault();
        });
        if (!DBUSEAREA(true, "", t, "", false)) return 10;
        FIELDPUT(1, Value::chr("CHANGED"));
        FIELDPUT(2, Value::num(99));
        FIELDPUT(5, Value::chr(std::string(20000, 'm')));
        DBCOMMIT();
        return errors == 1 ? 0 : 11;
    });
    EXPECT_EQ(status, 0) << "the memo's write failure is reported once";
    EXPECT_EQ(readFile(t), table) << "neither the name nor the amount was written";
}

// Three processes open, append and close while a fourth packs without pause. An opener that got
// hold of the old file just before the pack renamed a new one over it would append to a file no
// longer in the folder, and that record would be missing from the count.
TEST(CrashSafety, AnOpenRacingAPackNeverWritesIntoTheReplacedFile) {
    ErrorLog log;
    TempDir dir;
    std::string t = (dir / "T.DBF").string();
    ASSERT_TRUE(DBCREATE(t, {{"WHO", 'C', 4, 0}, {"SEQ", 'N', 8, 0}}));
    constexpr int kOpeners = 3, kAppends = 150;
    std::vector<pid_t> openers;
    for (int id = 1; id <= kOpeners; ++id) {
        pid_t pid = ::fork();
        if (pid == 0) {
            crashkit::quietErrors();
            for (int i = 0; i < kAppends; ++i) {
                // The open fails while the packer has the table to itself, so it is retried until
                // it succeeds. Opening again for every append gives each of the 450 appends its
                // own chance to meet a pack.
                while (!DBUSEAREA(true, "", t, "", true)) {
                }
                DBAPPEND();
                FIELDPUT(1, Value::chr("O" + std::to_string(id)));
                FIELDPUT(2, Value::num(i));
                DBCLOSEALL();
            }
            std::_Exit(0);
        }
        openers.push_back(pid);
    }
    pid_t packer = ::fork();
    if (packer == 0) {
        crashkit::quietErrors();
        for (;;) {
            // The packer has no exit of its own; the parent kills it once the openers are done,
            // which may be in the middle of a pack. The exclusive open that follows must cope with
            // that.
            if (DBUSEAREA(true, "", t, "", false)) DBPACK();
            DBCLOSEALL();
        }
    }
    for (pid_t p : openers) ::waitpid(p, nullptr, 0);
    ::kill(packer, SIGKILL);
    ::waitpid(packer, nullptr, 0);
    ASSERT_TRUE(DBUSEAREA(true, "", t, "", false));
    std::map<std::string, int> per;
    for (DBGOTOP(); !DBEOF(); DBSKIP()) per[crashkit::rtrim(FIELDGET(1).s)]++;
    // No record is ever deleted, so the packs must keep them all and each opener must have exactly
    // 150.
    for (int id = 1; id <= kOpeners; ++id) EXPECT_EQ(per["O" + std::to_string(id)], kAppends) << "opener " << id;
}

TEST(CrashSafety, AppendWaitsForTheAppendLockOthersHoldBriefly) {
    ErrorLog log;
    TempDir dir;
    std::string t = (dir / "t.dbf").string();
    test::makeTable(t, {"A"});
    // The pipe orders the two processes: the holder writes a byte once it has the append lock, and
    // the parent does not start its own append before reading it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
        crashkit::quietErrors();
        DBUSEAREA(true, "", t, "", true);
        DBAPPEND();  // holds the append lock until the record is written
        FIELDPUT(1, Value::chr("HOLDER"));
        (void)!::write(ready[1], "x", 1);
        ::usleep(300000);
        DBUNLOCK();
        std::_Exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_TRUE(DBUSEAREA(true, "", t, "", true));
    // Starts while the holder sleeps for 0.3 seconds with its lock, so it must wait instead of
    // setting NETERR at once.
    DBAPPEND();
    EXPECT_FALSE(NETERR()) << "the append waited for the other writer";
    EXPECT_TRUE(log.errors.empty());
    // Record 1 is the initial A and record 2 the holder's, so the waiter must see the grown table
    // and take 3. Reusing 2 would overwrite HOLDER, which the last check reads back.
    EXPECT_EQ(RECNO(), 3u) << "after the other writer's record";
    FIELDPUT(1, Value::chr("WAITER"));
    DBUNLOCK();
    ::waitpid(holder, nullptr, 0);
    DBGOTO(2);
    EXPECT_EQ(crashkit::rtrim(FIELDGET(1).s), "HOLDER");
}

// Writes different key expressions into the header of a good index file and attaches it. Keys that
// assign, wait for a key press, run a code block, expand a macro or call an unknown function must
// be refused; plain field functions must be accepted.
TEST(CrashSafety, KeysReadFromIndexFilesCannotChangeData) {
    ErrorLog log;
    TempDir dir;
    std::string t = (dir / "t.dbf").string(), ix = (dir / "t.ntx").string();
    test::makeTable(t, {"ALPHA", "BRAVO"});
    ASSERT_TRUE(DBUSEAREA(true, "", t, "", false));
    ASSERT_TRUE(ORDCREATE(ix, "", "NAME"));
    DBCLOSEALL();
    const std::string table = readFile(t), index = readFile(ix);
    struct Case {
        const char* key;
        bool accepted;
    };
    // clang-format off
    const Case cases[] = {
        {"NAME:=\"X\"", false},          {"STR(INKEY(0))", false},   {"NAME + STR(AMOUNT:=1)", false},
        {"EVAL({|| NAME:=\"X\"})", false}, {"&NAME", false},          {"NOSUCHFN(NAME)", false},
        {"UPPER(NAME)", true},           {"NAME + DTOS(BORN)", true},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::string bytes = index;
        // Clears bytes 22 to 271 so that nothing of the old key is left behind the new one. The
        // zeros also end the new key, since the memcpy copies no terminator.
        std::memset(&bytes[22], 0, 250);
        std::memcpy(&bytes[22], c.key, std::strlen(c.key));
        writeFile(ix, bytes);
        // Emptied for each case so that the last error examined below belongs to this key.
        log.errors.clear();
        ASSERT_TRUE(DBUSEAREA(true, "", t, "", false));
        bool added = ORDLISTADD(ix);
        EXPECT_EQ(added, c.accepted) << c.key;
        if (added) {
            // The rebuild evaluates an accepted key over the records, so the comparison below also
            // covers its evaluation, not just its acceptance.
            ORDLISTREB();
        } else {
            ASSERT_FALSE(log.errors.empty()) << c.key;
            EXPECT_EQ(log.errors.back().FILENAME, ix) << "the message names the file: " << c.key;
        }
        DBCLOSEALL();
        // Compared after the close, when a change still held in memory would have reached the
        // file.
        EXPECT_EQ(readFile(t), table) << "the table is untouched: " << c.key;
    }
}

}  // namespace
}  // namespace dovrel
