// Inserting a blank record, and the changes of several files that take
// their names together: the moved records keep their bytes, a kill at any
// write step leaves the table and its indexes as before or as after (once
// the next open has finished what a redo record names), pack and insert
// refuse to drop records past the header's count, and the folder sweep
// removes only leftovers whose owner has gone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/table/locks.h"
#include "platform/table/orders.h"
#include "platform/table/rawio.h"
#include "platform/table/selectedarea.h"
#include "platform/table/tempfiles.h"
#include "platform/table/workarea.h"
#include "tabletest.h"

namespace dovrel {
namespace {

namespace fs = std::filesystem;
using test::ErrorLog;
using test::readFile;
using test::TempDir;
using test::writeFile;

uint16_t le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
uint32_t le32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
}

// The table file an insert before record `at` makes of `before`: the same
// header with one more record counted, the blank record in its place.
std::string inserted(const std::string& before, uint32_t at) {
    const size_t hdr = le16(before, 8), rec = le16(before, 10);
    const uint32_t n = le32(before, 4);
    std::string after = before.substr(0, hdr);
    for (int i = 0; i < 4; ++i) after[4 + static_cast<size_t>(i)] = static_cast<char>((n + 1) >> (8 * i));
    for (uint32_t r = 1; r <= n + 1; ++r) {
        if (r == at) after += std::string(rec, ' ');
        if (r <= n) after += before.substr(hdr + (r - 1) * rec, rec);
    }
    return after + '\x1a';
}

// Two table files alike but for the last-update date (bytes 1 to 3).
bool sameTable(std::string a, std::string b) {
    if (a.size() < 4 || b.size() < 4) return a == b;
    a.replace(1, 3, "   ");
    b.replace(1, 3, "   ");
    return a == b;
}

// Five records with memos, the fourth deleted, and indexes on NAME and AMOUNT.
void makeFixture(const TempDir& dir, int records = 5) {
    std::vector<std::string> names;
    for (int i = 1; i <= records; ++i) names.push_back("N" + std::to_string((i * 7) % 10) + std::to_string(i));
    const std::string t = (dir / "t.dbf").string();
    test::makeTable(t, names, true);
    ASSERT_TRUE(DBUSEAREA(true, "", t, "", false));
    for (uint32_t r = 1; r <= LASTREC(); ++r) {
        DBGOTO(r);
        FIELDPUT(5, Value::memo("memo of record " + std::to_string(r)));
        if (r % 4 == 0) DBDELETE();
    }
    ASSERT_TRUE(ORDCREATE((dir / "tname.ntx").string(), "", "NAME"));
    ASSERT_TRUE(ORDCREATE((dir / "tamt.ntx").string(), "", "AMOUNT"));
    DBCLOSEALL();
}

bool openWithIndexes(const TempDir& dir, bool shared) {
    if (!DBUSEAREA(true, "", (dir / "t.dbf").string(), "", shared)) return false;
    return ORDLISTADD((dir / "tname.ntx").string()) && ORDLISTADD((dir / "tamt.ntx").string());
}

std::vector<std::string> indexProblems(const TempDir& dir) {
    std::vector<std::string> all;
    for (const char* ix : {"tname.ntx", "tamt.ntx"})
        for (std::string& p : verifyIndexFile((dir / "t.dbf").string(), (dir / ix).string()))
            all.push_back(std::string(ix) + ": " + p);
    return all;
}

TEST(InsertBlank, EveryLaterRecordMovesUpWithItsBytesAndTheIndexesFollow) {
    ErrorLog log;
    for (uint32_t at : {1u, 3u, 5u, 6u}) {
        SCOPED_TRACE("insert before record " + std::to_string(at));
        TempDir dir;
        makeFixture(dir);
        const std::string before = readFile(dir / "t.dbf"), memo = readFile(dir / "t.dbt");
        ASSERT_TRUE(openWithIndexes(dir, false));
        ASSERT_TRUE(currentArea().insertBlank(at));
        EXPECT_EQ(RECNO(), at);
        EXPECT_EQ(LASTREC(), 6u);
        EXPECT_FALSE(DELETED());
        EXPECT_EQ(FIELDGET(1).s, std::string(10, ' '));
        // A moved record keeps its memo, and its deleted mark.
        if (at <= 4) {
            DBGOTO(5);
            EXPECT_TRUE(DELETED());
            EXPECT_EQ(FIELDGET(5).s, "memo of record 4");
        }
        // Seeking through the index finds the moved record under its new number.
        DBGOTO(at == 6 ? 5 : 6);
        const Value key = FIELDGET(1);
        const uint32_t moved = RECNO();
        ORDSETFOCU(1);
        EXPECT_TRUE(DBSEEK(key));
        EXPECT_EQ(RECNO(), moved);
        DBCLOSEALL();
        EXPECT_TRUE(log.errors.empty()) << log.errors[0].DESCRIPTIO.value_or("");
        EXPECT_TRUE(sameTable(readFile(dir / "t.dbf"), inserted(before, at)));
        EXPECT_EQ(readFile(dir / "t.dbt"), memo) << "no memo is written again";
        EXPECT_EQ(indexProblems(dir), std::vector<std::string>{});
        EXPECT_TRUE(tempfiles::leftoversInFolder((dir / "t.dbf").string()).empty());
        EXPECT_FALSE(tempfiles::interrupted((dir / "t.dbf").string()));
    }
}

TEST(InsertBlank, ATableReachedThroughALinkIsChangedInPlaceAndKeepsTheLink) {
    ErrorLog log;
    TempDir dir;
    makeFixture(dir);
    fs::create_directory(dir / "real");
    fs::rename(dir / "t.dbf", dir / "real" / "t.dbf");
    fs::create_symlink(dir / "real" / "t.dbf", dir / "t.dbf");
    const std::string before = readFile(dir / "t.dbf");
    ASSERT_TRUE(openWithIndexes(dir, false));
    ASSERT_TRUE(currentArea().insertBlank(2));
    DBCLOSEALL();
    EXPECT_TRUE(fs::is_symlink(dir / "t.dbf"));
    EXPECT_TRUE(sameTable(readFile(dir / "real" / "t.dbf"), inserted(before, 2)));
    EXPECT_EQ(indexProblems(dir), std::vector<std::string>{});
}

TEST(InsertBlank, NeedsTheTableAloneAndNothingChangesWhenRefused) {
    ErrorLog log;
    TempDir dir;
    makeFixture(dir);
    const std::string before = readFile(dir / "t.dbf");
    ASSERT_TRUE(openWithIndexes(dir, true));
    EXPECT_FALSE(currentArea().insertBlank(2));
    EXPECT_EQ(log.lastCode(), EG_SHARED);
    DBCLOSEALL();
    EXPECT_EQ(readFile(dir / "t.dbf"), before);
}

// Records past the header's count (an append cut short, another program's
// crash) are what --verify --repair counts; packing or inserting would
// leave them out of the new file for good.
TEST(RecordsPastTheCount, PackAndInsertRefuseNamingThemAndChangeNothing) {
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {{"pack", [] { DBPACK(); }}, {"insert", [] { currentArea().insertBlank(1); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorLog log;
        TempDir dir;
        makeFixture(dir);
        std::string bytes = readFile(dir / "t.dbf");
        bytes[4] = 3;  // the header counts 3 of the 5 records
        writeFile(dir / "t.dbf", bytes);
        const std::string name = readFile(dir / "tname.ntx");
        ASSERT_TRUE(openWithIndexes(dir, false));
        log.errors.clear();
        c.run();
        ASSERT_FALSE(log.errors.empty());
        EXPECT_EQ(log.lastCode(), EG_CORRUPTION);
        const std::string why = log.errors.back().DESCRIPTIO.value_or("");
        EXPECT_NE(why.find("records 4 to 5"), std::string::npos) << why;
        EXPECT_NE(why.find("--verify --repair"), std::string::npos) << why;
        DBCLOSEALL();
        EXPECT_EQ(readFile(dir / "t.dbf"), bytes);
        EXPECT_EQ(readFile(dir / "tname.ntx"), name);
    }
}

// Runs work in a child killed before its step-th write step; true when
// it was killed, false when it ran to the end.
bool killedAt(int64_t step, const std::function<void()>& work) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        ERRORBLOCK([](ErrorObject&) { return ErrorAnswer::byDefault(); });
        rawio::killAtWriteStep(step);
        work();
        DBCLOSEALL();
        _exit(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFSIGNALED(st);
}

TEST(InsertBlank, AKillAtAnyWriteStepLeavesTheTableAndIndexesAsBeforeOrAsAfter) {
    ErrorLog log;
    TempDir dir(true);
    TempDir pristine(true);
    makeFixture(pristine, 40);
    const std::vector<std::string> files{"t.dbf", "t.dbt", "tname.ntx", "tamt.ntx"};
    auto restore = [&] {
        for (const std::string& f : files)
            fs::copy_file(pristine / f, dir / f, fs::copy_options::overwrite_existing);
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().find(".dovrel-") != std::string::npos) fs::remove(e.path());
    };
    const std::string before = readFile(pristine / "t.dbf"), after = inserted(before, 7);
    std::vector<std::string> indexesBefore;
    for (size_t i = 2; i < files.size(); ++i) indexesBefore.push_back(readFile(pristine / files[i]));
    auto insert = [&] {
        if (openWithIndexes(dir, false)) currentArea().insertBlank(7);
    };
    int asBefore = 0, asAfter = 0, finishedAtOpen = 0;
    bool ranToEnd = false;
    for (int64_t step = 1; step < 500 && !ranToEnd; ++step) {
        SCOPED_TRACE("killed before write step " + std::to_string(step));
        restore();
        ranToEnd = !killedAt(step, insert);
        const bool pending = tempfiles::interrupted((dir / "t.dbf").string());
        // The next open (shared, as a user's) finishes a committed change first.
        ASSERT_TRUE(DBUSEAREA(true, "", (dir / "t.dbf").string(), "", true));
        DBCLOSEALL();
        EXPECT_FALSE(tempfiles::interrupted((dir / "t.dbf").string()));
        const std::string now = readFile(dir / "t.dbf");
        if (sameTable(now, before)) {
            ++asBefore;
            ASSERT_FALSE(pending) << "a committed change was not finished";
            for (size_t i = 2; i < files.size(); ++i)
                EXPECT_EQ(readFile(dir / files[i]), indexesBefore[i - 2]) << files[i];
        } else {
            ASSERT_TRUE(sameTable(now, after)) << "neither as before nor as after";
            ++asAfter;
            finishedAtOpen += pending;
        }
        ASSERT_EQ(indexProblems(dir), std::vector<std::string>{});
        // What the kill left goes at the next exclusive open.
        ASSERT_TRUE(DBUSEAREA(true, "", (dir / "t.dbf").string(), "", false));
        DBCLOSEALL();
        EXPECT_EQ(tempfiles::leftoversInFolder((dir / "t.dbf").string()), std::vector<std::string>{});
    }
    EXPECT_TRUE(ranToEnd);
    EXPECT_GT(asBefore, 5);
    EXPECT_GT(asAfter, 0);
    EXPECT_GT(finishedAtOpen, 0) << "some kills fell between the renames";
}

TEST(Leftovers, AnExclusiveOpenSweepsTheFolderButSparesLiveOwnersAndRedoRecords) {
    ErrorLog log;
    TempDir dir;
    test::makeTable((dir / "t.dbf").string(), {"A", "B"});
    auto touch = [&](const std::string& n) { writeFile(dir / n, "left"); };
    touch("NEWIDX.NTX.dovrel-AbC123");  // a killed Index New of a name never opened
    touch("OTHER.DBF.dovrel-Zz9Yy8");   // a killed pack of another table
    touch("t.dbt.dovrel-Qq1Ww2");
    touch("notours.dovrel-abc");      // not our naming: never touched
    touch("KEEP.NTX.dovrel-Rr3Tt4");  // needed by another table's redo record
    const std::string u = fs::absolute(dir / "U.DBF").string();
    std::string redo = "dovrel redo 1\n" + fs::absolute(dir / "KEEP.NTX.dovrel-Rr3Tt4").string() + "\t" +
                       fs::absolute(dir / "KEEP.NTX").string() + "\n";
    uint32_t h = 2166136261u;
    for (unsigned char c : redo) h = (h ^ c) * 16777619u;
    char end[32];
    std::snprintf(end, sizeof end, "end 1 %08X\n", h);
    writeFile(dir / "U.DBF.dovrel-redo", redo + end);
    // An Index New under way in another process: its file is locked.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t owner = fork();
    if (owner == 0) {
        std::string name;
        int fd = tempfiles::makeBeside((dir / "LIVE.NTX").string(), name);
        (void)!write(ready[1], name.c_str(), name.size() + 1);
        char c;
        (void)!read(done[0], &c, 1);
        _exit(fd >= 0 && fs::exists(name) ? 0 : 1);
    }
    char live[4096] = {};
    ASSERT_GT(read(ready[0], live, sizeof live), 0);

    ASSERT_TRUE(DBUSEAREA(true, "", (dir / "t.dbf").string(), "", true));
    DBCLOSEALL();
    EXPECT_TRUE(fs::exists(dir / "NEWIDX.NTX.dovrel-AbC123")) << "a shared open removes nothing";
    ASSERT_TRUE(DBUSEAREA(true, "", (dir / "t.dbf").string(), "", false));
    DBCLOSEALL();
    EXPECT_FALSE(fs::exists(dir / "NEWIDX.NTX.dovrel-AbC123"));
    EXPECT_FALSE(fs::exists(dir / "OTHER.DBF.dovrel-Zz9Yy8"));
    EXPECT_FALSE(fs::exists(dir / "t.dbt.dovrel-Qq1Ww2"));
    EXPECT_TRUE(fs::exists(dir / "notours.dovrel-abc"));
    EXPECT_TRUE(fs::exists(dir / "KEEP.NTX.dovrel-Rr3Tt4"));
    EXPECT_TRUE(fs::exists(live)) << "a live owner's file stays";
    ASSERT_EQ(write(done[1], "x", 1), 1);
    int st = 0;
    waitpid(owner, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "the owner's file survived the sweep";
}

TEST(Leftovers, WhatAKilledIndexNewLeftGoesAtTheNextExclusiveOpenOfAnyTableThere) {
    ErrorLog log;
    TempDir dir;
    test::makeTable((dir / "t.dbf").string(), {"DELTA", "ALPHA", "CHARLIE", "BRAVO"});
    test::makeTable((dir / "u.dbf").string(), {"X"});
    // Killed while writing the new index: its file never took its name.
    ASSERT_TRUE(killedAt(2, [&] {
        if (DBUSEAREA(true, "", (dir / "t.dbf").string(), "", false))
            ORDCREATE((dir / "new.ntx").string(), "", "NAME");
    }));
    EXPECT_FALSE(fs::exists(dir / "new.ntx"));
    const std::vector<std::string> left = tempfiles::leftoversInFolder((dir / "t.dbf").string());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left[0].find("new.ntx.dovrel-"), std::string::npos) << left[0];
    // Nothing will ever open new.ntx; the next exclusive open of a table in
    // the folder removes it.
    ASSERT_TRUE(DBUSEAREA(true, "", (dir / "u.dbf").string(), "", false));
    DBCLOSEALL();
    EXPECT_FALSE(fs::exists(left[0]));
}

TEST(Leftovers, ASweepRacingNewFilesNeverTakesOneFromItsOwner) {
    TempDir dir;
    const std::string t = (dir / "T.NTX").string();
    std::fflush(nullptr);
    const pid_t maker = fork();
    if (maker == 0) {
        for (int i = 0; i < 3000; ++i) {
            tempfiles::TempFile f;
            if (!f.make(t)) _exit(2);
            if (!rawio::pwriteAll(f.fd(), "x", 1, 0)) _exit(3);
            struct stat st;
            if (::lstat(f.name().c_str(), &st) != 0) _exit(1);  // swept from under its owner
        }
        _exit(0);
    }
    int st = 0;
    for (;;) {
        tempfiles::removeLeftoversInFolder(t);
        if (waitpid(maker, &st, WNOHANG) == maker) break;
    }
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

TEST(RedoRecord, OnlyAWholeRecordOfOurOwnRenamesAndOnlyOurFilesOverTheirOwnNames) {
    ErrorLog log;
    TempDir dir;
    test::makeTable((dir / "t.dbf").string(), {"A", "B"});
    const std::string table = readFile(dir / "t.dbf");
    const std::string t = fs::absolute(dir / "t.dbf").string();
    auto record = [](const std::string& body, bool goodHash) {
        std::string text = "dovrel redo 1\n" + body;
        uint32_t h = 2166136261u;
        for (unsigned char c : text) h = (h ^ c) * 16777619u;
        char end[32];
        std::snprintf(end, sizeof end, "end 1 %08X\n", goodHash ? h : h + 1);
        return text + end;
    };
    struct Case {
        const char* what;
        std::string from, to;  // the file `from` is made, with "other" in it
        bool goodHash;
    };
    const std::string ours = t + ".dovrel-AbC123";
    const Case cases[] = {
        {"a file not of our naming", fs::absolute(dir / "evil.txt").string(), t, true},
        {"our naming beside another name", fs::absolute(dir / "x.dbf.dovrel-AbC123").string(), t, true},
        {"a damaged record", ours, t, false},
        {"a name outside the folder", ours, "../t.dbf", true},
        {"a bare name and a path", ours, "t.dbf", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(c.from, "other");
        writeFile(dir / "t.dbf.dovrel-redo", record(c.from + "\t" + c.to + "\n", c.goodHash));
        ASSERT_TRUE(DBUSEAREA(true, "", (dir / "t.dbf").string(), "", false));
        DBCLOSEALL();
        EXPECT_EQ(readFile(dir / "t.dbf"), table);
        EXPECT_FALSE(fs::exists(dir / "t.dbf.dovrel-redo")) << "the record is removed";
        fs::remove(c.from);
    }
}

}  // namespace
}  // namespace dovrel
