// Shared use: exclusive and shared opens, record and file locks between two
// work areas of one process and between processes, other users' changes
// becoming visible, concurrent appends and changes, and a writer killed in
// the middle of appending.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "platform/table/locks.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "tabletest.h"

namespace dovrel {
namespace {

using test::ErrorLog;
using test::makeTable;
using test::TempDir;

// Runs fn in a child process; returns its exit status (0 = fn returned
// true). The child leaves through _exit so that nothing of the parent's
// test state runs twice.
template <typename Fn>
pid_t spawn(Fn fn) {
    pid_t pid = fork();
    if (pid == 0) {
        bool ok = false;
        try {
            ErrorLog log;
            ok = fn();
        } catch (...) {
        }
        _exit(ok ? 0 : 1);
    }
    return pid;
}

// The table at path open shared in two work areas, as two users have it.
struct TwoUsers {
    WorkArea& reader;
    WorkArea& writer;
};
TwoUsers openAsTwoUsers(const std::string& path) {
    EXPECT_TRUE(DBUSEAREA(true, "", path, "READER", true));
    WorkArea& reader = currentArea();
    EXPECT_TRUE(DBUSEAREA(true, "", path, "WRITER", true));
    return {reader, currentArea()};
}

int waitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

TEST(Sharing, ExclusiveAndSharedOpensExcludeEachOtherBetweenAreas) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "t.dbf").string();
    makeTable(path, {"A"});
    struct Case {
        bool firstShared, secondShared, secondOpens;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const Case& c : cases) {
        log.errors.clear();
        ASSERT_TRUE(DBUSEAREA(true, "", path, "FIRST", c.firstShared));
        bool opened = DBUSEAREA(true, "", path, "SECOND", c.secondShared);
        EXPECT_EQ(opened, c.secondOpens) << c.firstShared << c.secondShared;
        EXPECT_EQ(NETERR(), !c.secondOpens);
        if (!c.secondOpens) {
            ASSERT_FALSE(log.errors.empty());
            EXPECT_EQ(log.errors.back().GENCODE, EG_OPEN);
            EXPECT_EQ(log.errors.back().OSCODE, kOsSharingViolation);
            EXPECT_TRUE(log.errors.back().CANDEFAULT);
        }
        DBCLOSEALL();
    }
}

TEST(Sharing, ARetryAnswerOpensOnceTheOtherUserLetsGo) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "t.dbf").string();
    makeTable(path, {"A"});
    ASSERT_TRUE(DBUSEAREA(true, "", path, "HOLDER", false));
    int holder = SELECT();
    int tries = 0;
    ErrorBlock prev = ERRORBLOCK([&](ErrorObject& e) {
        ++tries;
        if (tries == 2) workArea(holder)->close();  // the other user closes while we wait
        return e.CANRETRY ? ErrorAnswer::retry() : ErrorAnswer::byDefault();
    });
    EXPECT_TRUE(DBUSEAREA(true, "", path, "WAITER", true));
    EXPECT_FALSE(NETERR());
    EXPECT_EQ(tries, 2);
    ERRORBLOCK(prev);
}

TEST(Sharing, RecordAndFileLocksConflictBetweenAreas) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "t.dbf").string();
    makeTable(path, {"A", "B", "C"});
    ASSERT_TRUE(DBUSEAREA(true, "", path, "ONE", true));
    WorkArea& one = currentArea();
    ASSERT_TRUE(DBUSEAREA(true, "", path, "TWO", true));
    WorkArea& two = currentArea();

    one.goTo(1);
    two.goTo(1);
    EXPECT_TRUE(one.lockRecordOnly());
    EXPECT_FALSE(two.lockRecordOnly()) << "same record";
    two.goTo(2);
    EXPECT_TRUE(two.lockRecordOnly()) << "another record";
    EXPECT_FALSE(two.lockFile()) << "a record of the table is locked elsewhere";
    EXPECT_FALSE(two.recordLocked(2)) << "a refused file lock gives up the record locks";
    one.unlockAll();
    EXPECT_TRUE(two.lockFile());
    EXPECT_FALSE(one.lockRecordOnly());
    EXPECT_FALSE(one.lockFile());

    DBSELECTAR(one.number());
    log.errors.clear();
    DBAPPEND();
    EXPECT_TRUE(NETERR()) << "append while another holds the file lock";
    EXPECT_EQ(log.lastCode(), EG_APPENDLOCK);
    EXPECT_EQ(LASTREC(), 3u);
    two.unlockAll();
    DBAPPEND();
    EXPECT_FALSE(NETERR());
    EXPECT_EQ(RECNO(), 4u);
    EXPECT_TRUE(one.recordLocked(4)) << "the new record is locked";
    EXPECT_EQ(two.lastRec(), 3u) << "others see the new record once it is written";
    one.commit();
    two.goTo(4);
    EXPECT_FALSE(two.lockRecordOnly());
    // A lock held while the pointer moves on stays held.
    one.goTo(1);
    EXPECT_TRUE(one.recordLocked(4));
    EXPECT_FALSE(one.recordLocked(1));
}

TEST(Sharing, ChangesAndAppendsOfOthersShowWhenThePointerMoves) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "t.dbf").string();
    makeTable(path, {"A", "B"});
    ASSERT_TRUE(DBUSEAREA(true, "", path, "READER", true));
    WorkArea& reader = currentArea();
    reader.goTo(2);
    EXPECT_EQ(reader.fieldGet(1).s, "B         ");
    ASSERT_TRUE(DBUSEAREA(true, "", path, "WRITER", true));
    WorkArea& writer = currentArea();
    writer.goTo(2);
    ASSERT_TRUE(writer.lockRecordOnly());
    writer.fieldPut(1, Value::chr("CHANGED"));
    writer.append();
    writer.fieldPut(1, Value::chr("APPENDED"));
    writer.unlockAll();

    reader.goTo(2);
    EXPECT_EQ(reader.fieldGet(1).s, "CHANGED   ");
    reader.goBottom();
    EXPECT_EQ(reader.recno(), 3u);
    EXPECT_EQ(reader.fieldGet(1).s, "APPENDED  ");
    reader.goTo(2);
    reader.skip(1);
    EXPECT_EQ(reader.recno(), 3u) << "skipping onto a record another user appended";
    EXPECT_FALSE(reader.eof());
    // A lock always works on the record as the file holds it now.
    writer.goTo(1);
    ASSERT_TRUE(writer.lockRecordOnly());
    writer.fieldPut(1, Value::chr("LATEST"));
    writer.unlockAll();
    reader.goTo(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(reader.lockRecordOnly());
    EXPECT_EQ(reader.fieldGet(1).s, "LATEST    ");
}

// Within one move snapshot (one key's movement and redraw) the record count
// is read once: records another user appends meanwhile show from the next
// snapshot on, while appends made inside one still take the count anew, so
// two users appending never write the same record.
TEST(Sharing, AMoveSnapshotReadsTheCountOnceButAppendsAlwaysAskTheFile) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "t.dbf").string();
    makeTable(path, {"A", "B"});
    auto [reader, writer] = openAsTwoUsers(path);
    {
        MoveSnapshot snapshot;
        reader.goBottom();
        EXPECT_EQ(reader.recno(), 2u);
        writer.append();
        writer.fieldPut(1, Value::chr("THIRD"));
        writer.unlockAll();
        reader.goBottom();
        EXPECT_EQ(reader.recno(), 2u) << "the same snapshot sees the count it read";
        reader.skip(1);
        EXPECT_TRUE(reader.eof());
        // Appending inside the snapshot: the new record goes after the one
        // the other area appended.
        reader.append();
        EXPECT_EQ(reader.recno(), 4u);
        reader.fieldPut(1, Value::chr("FOURTH"));
        reader.unlockAll();
    }
    {
        MoveSnapshot snapshot;
        reader.goTo(2);
        reader.skip(1);
        EXPECT_EQ(reader.recno(), 3u) << "a new snapshot reads the count again";
        EXPECT_EQ(reader.fieldGet(1).s, "THIRD     ");
        reader.goBottom();
        EXPECT_EQ(reader.recno(), 4u);
        EXPECT_EQ(reader.fieldGet(1).s, "FOURTH    ");
    }
    writer.goBottom();
    EXPECT_EQ(writer.recno(), 4u) << "outside any snapshot every end asks the file";
    EXPECT_TRUE(log.errors.empty());
}

// During one key's movement a jump back onto a record the movement's steps
// read shows it as they showed it; outside a move snapshot every jump reads
// the file.
TEST(Sharing, InAMoveSnapshotAJumpShowsWhatTheStepsRead) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "t.dbf").string();
    makeTable(path, {"A", "B", "C"});
    auto [reader, writer] = openAsTwoUsers(path);
    {
        MoveSnapshot snapshot;
        reader.goTop();  // reads the block holding all three records
        writer.goTo(2);
        ASSERT_TRUE(writer.lockRecordOnly());
        writer.fieldPut(1, Value::chr("CHANGED"));
        writer.unlockAll();
        reader.goTo(2);
        EXPECT_EQ(reader.fieldGet(1).s, "B         ");
    }
    reader.goTo(2);
    EXPECT_EQ(reader.fieldGet(1).s, "CHANGED   ");
    EXPECT_TRUE(log.errors.empty());
}

// A record far from any read-ahead block, read again in the same snapshot,
// is the copy read first, or what this user wrote to it since; in the next
// snapshot it is read from the file.
TEST(Sharing, InAMoveSnapshotARecordReadAgainIsNotAskedForAgain) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "t.dbf").string();
    makeTable(path, std::vector<std::string>(3000, "OLD"));
    auto [reader, writer] = openAsTwoUsers(path);
    auto change = [&](WorkArea& a, uint32_t r, const char* text) {
        a.goTo(r);
        ASSERT_TRUE(a.lockRecordOnly());
        a.fieldPut(1, Value::chr(text));
        a.unlockAll();
    };
    {
        MoveSnapshot snapshot;
        reader.goTo(2500);
        EXPECT_EQ(reader.fieldGet(1).s, "OLD       ");
        change(writer, 2500, "THEIRS");
        reader.goTo(2500);
        EXPECT_EQ(reader.fieldGet(1).s, "OLD       ") << "the copy read in this snapshot";
        change(reader, 2500, "MINE");
        reader.goTo(1);
        reader.goTo(2500);
        EXPECT_EQ(reader.fieldGet(1).s, "MINE      ") << "this user's own change";
        change(writer, 2500, "LATEST");
    }
    {
        MoveSnapshot snapshot;
        reader.goTo(2500);
        EXPECT_EQ(reader.fieldGet(1).s, "LATEST    ");
    }
    EXPECT_TRUE(log.errors.empty());
}

// A scan step may serve the next record from the read-ahead block, but only
// for a tenth of a second after the block was read: a step after that shows
// what another user wrote meanwhile.
TEST(Sharing, AScanStepTrustsItsReadAheadOnlyBriefly) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "t.dbf").string();
    makeTable(path, {"A", "B", "C"});
    ASSERT_TRUE(DBUSEAREA(true, "", path, "READER", true));
    WorkArea& reader = currentArea();
    reader.goTop();  // reads the block holding all three records
    ASSERT_TRUE(DBUSEAREA(true, "", path, "WRITER", true));
    WorkArea& writer = currentArea();
    for (uint32_t r : {2u, 3u}) {
        writer.goTo(r);
        ASSERT_TRUE(writer.lockRecordOnly());
        writer.fieldPut(1, Value::chr("NEW" + std::to_string(r)));
    }
    writer.unlockAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    reader.skip(1);  // reads the block again, from record 2
    EXPECT_EQ(reader.fieldGet(1).s, "NEW2      ");
    writer.goTo(3);
    ASSERT_TRUE(writer.lockRecordOnly());
    writer.fieldPut(1, Value::chr("LATER3"));
    writer.unlockAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    reader.skip(1);
    EXPECT_EQ(reader.fieldGet(1).s, "LATER3    ");
    EXPECT_TRUE(log.errors.empty());
}

TEST(Sharing, ExclusiveOpenIsRefusedWhileAnotherProcessHasTheTable) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "t.dbf").string();
    makeTable(path, {"A"});
    for (bool childShared : {true, false}) {
        int ready[2], release[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(release), 0);
        pid_t pid = spawn([&] {
            bool ok = DBUSEAREA(true, "", path, "", childShared);
            char c = ok ? 'y' : 'n';
            (void)!write(ready[1], &c, 1);
            (void)!read(release[0], &c, 1);
            DBCLOSEALL();
            return ok;
        });
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        ASSERT_EQ(c, 'y');
        EXPECT_FALSE(DBUSEAREA(true, "", path, "", false)) << "exclusive while the child holds it";
        EXPECT_TRUE(NETERR());
        EXPECT_EQ(DBUSEAREA(true, "", path, "", true), childShared) << "shared while the child holds it";
        DBCLOSEALL();
        (void)!write(release[1], "x", 1);
        EXPECT_EQ(waitFor(pid), 0);
        EXPECT_TRUE(DBUSEAREA(true, "", path, "", false)) << "exclusive after the child closed";
        DBCLOSEALL();
        for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
    }
}

TEST(Sharing, ConcurrentProcessesLoseNoAppendOrChange) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "t.dbf").string();
    makeTable(path, {"COUNTER"});  // record 1 holds the shared counter in AMOUNT
    constexpr int kProcs = 4, kAppends = 150, kIncrements = 60;
    std::vector<pid_t> pids;
    for (int p = 0; p < kProcs; ++p) {
        pids.push_back(spawn([&, p] {
            if (!DBUSEAREA(true, "", path, "", true)) return false;
            for (int i = 0; i < std::max(kAppends, kIncrements); ++i) {
                if (i < kAppends) {
                    DBAPPEND();
                    while (NETERR()) DBAPPEND();  // the append lock is held only briefly
                    char name[16];
                    snprintf(name, sizeof name, "P%dI%d", p, i);
                    FIELDPUT(1, Value::chr(name));
                    FIELDPUT(2, Value::num(i));
                    DBUNLOCK();
                }
                if (i < kIncrements) {
                    bool locked = false;
                    for (int tries = 0; tries < 1'000'000 && !locked; ++tries) {
                        DBGOTO(1);
                        locked = (i % 2) ? RLOCK() : FLOCK();
                    }
                    if (!locked) return false;
                    FIELDPUT(2, Value::num(FIELDGET(2).n + 1));
                    DBUNLOCK();
                }
            }
            DBCLOSEALL();
            return true;
        }));
    }
    for (pid_t pid : pids) EXPECT_EQ(waitFor(pid), 0);

    ASSERT_TRUE(DBUSEAREA(true, "", path, "", false));
    EXPECT_EQ(LASTREC(), 1u + kProcs * kAppends);
    EXPECT_EQ(std::filesystem::file_size(path), 32u + 4 * 32 + 1 + (1u + kProcs * kAppends) * 28 + 1);
    DBGOTO(1);
    EXPECT_EQ(FIELDGET(2).n, 1 + kProcs * kIncrements) << "every increment under lock survived";
    std::set<std::string> seen;
    for (DBSKIP(); !DBEOF(); DBSKIP()) {
        std::string n = FIELDGET(1).s;
        EXPECT_TRUE(seen.insert(n).second) << "duplicate " << n;
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kProcs * kAppends));
}

TEST(Sharing, AWriterKilledInTheMiddleOfAppendsLeavesEveryCountedRecordIntact) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "t.dbf").string();
    makeTable(path, {}, true);
    pid_t pid = spawn([&] {
        if (!DBUSEAREA(true, "", path, "", true)) return false;
        for (int i = 1;; ++i) {
            DBAPPEND();
            char name[16];
            snprintf(name, sizeof name, "R%d", i);
            FIELDPUT(1, Value::chr(name));
            FIELDPUT(2, Value::num(i));
            FIELDPUT(5, Value::chr(std::string(static_cast<size_t>(i % 700), 'm') + name));
            DBUNLOCK();
        }
    });
    // Let it append for a while, then kill it without warning.
    for (int waited = 0; waited < 5000; waited += 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (std::filesystem::file_size(path) > 40000) break;
    }
    kill(pid, SIGKILL);
    EXPECT_EQ(waitFor(pid), 100 + SIGKILL);

    ASSERT_TRUE(DBUSEAREA(true, "", path, "", false));
    uint32_t n = LASTREC();
    EXPECT_GT(n, 100u);
    EXPECT_GE(std::filesystem::file_size(path), 32u + 5 * 32 + 1 + n * 38u);
    for (DBGOTOP(); !DBEOF(); DBSKIP()) {
        uint32_t r = RECNO();
        char name[16];
        snprintf(name, sizeof name, "R%u", r);
        if (r < n) {
            // Every record but the last was finished before the next append.
            ASSERT_EQ(FIELDGET(1).s, (name + std::string(10, ' ')).substr(0, 10)) << r;
            ASSERT_EQ(FIELDGET(2).n, r);
            ASSERT_EQ(FIELDGET(5).s, std::string(r % 700, 'm') + name) << r;
        } else {
            // The last one may have been caught between its append and its values.
            std::string got = FIELDGET(1).s;
            EXPECT_TRUE(got == std::string(10, ' ') || got == (name + std::string(10, ' ')).substr(0, 10)) << got;
        }
    }
    EXPECT_TRUE(log.errors.empty());
    DBAPPEND();
    EXPECT_EQ(RECNO(), n + 1) << "appending goes on after the crash";
}

// A record past the header's count is, while its writer holds the append
// lock, an append under way: a shared open waits for its count instead of
// calling the table damaged. The same state with no writer at work is noted.
TEST(Sharing, AnOpenDuringAnotherUsersAppendWaitsForItsCount) {
    ErrorLog log;
    TempDir dir;
    std::string path = (dir / "t.dbf").string();
    makeTable(path, {"A", "B"});
    std::string bytes = test::readFile(path);
    auto u16 = [&](size_t at) {
        return static_cast<size_t>(static_cast<unsigned char>(bytes[at]) |
                                   static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    const size_t hdrLen = u16(8), recLen = u16(10);
    const std::string record = bytes.substr(hdrLen, recLen);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // The steps of an append: the lock, the record, a while, the count.
        int fd = ::open(path.c_str(), O_RDWR);
        if (fd < 0 || !tablelock::tryLock(fd, tablelock::kLockBase, 1, true)) _exit(1);
        if (::pwrite(fd, record.data(), recLen, static_cast<off_t>(hdrLen + 2 * recLen)) !=
            static_cast<ssize_t>(recLen))
            _exit(1);
        (void)!::write(ready[1], "x", 1);
        ::usleep(200000);
        const unsigned char three[4] = {3, 0, 0, 0};
        if (::pwrite(fd, three, 4, 4) != 4) _exit(1);
        tablelock::unlock(fd, tablelock::kLockBase, 1);
        _exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_TRUE(DBUSEAREA(true, "", path, "", true));
    EXPECT_TRUE(currentArea().openNotes().empty()) << currentArea().openNotes()[0];
    EXPECT_EQ(LASTREC(), 3u);
    DBCLOSEARE();
    EXPECT_EQ(waitFor(pid), 0);

    bytes = test::readFile(path);
    bytes[4] = 2;
    test::writeFile(path, bytes);
    ASSERT_TRUE(DBUSEAREA(true, "", path, "", true));
    ASSERT_EQ(currentArea().openNotes().size(), 1u);
    EXPECT_NE(currentArea().openNotes()[0].find("the header counts 2 records, the file holds 3"),
              std::string::npos);
    EXPECT_EQ(LASTREC(), 2u);
    EXPECT_TRUE(log.errors.empty());
}

}  // namespace
}  // namespace dovrel
