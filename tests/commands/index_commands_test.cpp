// The Index menu on the headless screen: the numbers and names New gives,
// the expressions it refuses, the order Change index order makes, Close,
// the rebuilds with and without Esc, the new expression of one index, the
// failures that must leave list and files as they were, the progress shown
// during a long build, and the boxes' rows at 25, 43 and 50 rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/index_build.h"
#include "commands/index_list.h"
#include "commands/index_open.h"
#include "commands/index_order.h"
#include "platform/console/clock.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "commands/cmdscenario.h"

namespace fs = std::filesystem;

namespace dovrel {
namespace {

using test::WaitSnapshots;

class IndexCommandsTest : public test::CommandScenario {
protected:
    void SetUp() override {
        CommandScenario::SetUp();
        // NAME, ID, a memo and a logical; record n has ID n.
        std::vector<std::vector<std::string>> rows;
        const char* names[] = {"Smith", "Adams", "Miller", "Smirnov", "Brown", "Jones"};
        for (int i = 0; i < 6; ++i)
            rows.push_back({"'" + std::string(names[i]) + "'", std::to_string(i + 1), "'note'", ".T."});
        table("cust.dbf", {{"NAME", 'C', 12, 0}, {"ID", 'N', 5, 0}, {"NOTES", 'M', 10, 0}, {"OK", 'L', 1, 0}},
              rows);
    }
    // Alt-I and the prompt's hot letter.
    void indexMenu(char letter) {
        h().key(kKeyAlt('I'));
        h().key(letter);
    }
    void typeLine(const std::string& text) {
        h().keys(text);
        h().key(kKeyEnter);
    }
    // Records appended behind the indexes' backs, so that they no longer
    // hold every record (the checker reports them) until rebuilt.
    static void appendUnindexed(int count) {
        AreaSelection area(100);
        ASSERT_TRUE(DBUSEAREA(false, "", "cust.dbf", "", false, false));
        for (int i = 0; i < count; ++i) {
            DBAPPEND();
            FIELDPUT(1, Value::chr("Late" + std::to_string(i)));
        }
        DBCLOSEARE();
    }
    static bool sound(const std::string& ntx) { return verifyIndexFile("cust.dbf", ntx).empty(); }
    // An index such records are missing from is told of at its open, with
    // the offer to recreate it: N declines.
    void decline() {
        h().pause(5);
        h().key('n');
    }
    int r() const { return rows() - 1; }
};

TEST_F(IndexCommandsTest, NewNumbersTheIndexAndNamesItInUpperCase) {
    h().pause(50);
    indexMenu('N');
    typeLine("cust.ntx");  // lower case with the extension: CUST.NTX
    typeLine("NAME");
    indexMenu('N');
    typeLine("byid");  // no extension: BYID.NTX
    typeLine("ID");
    indexMenu('N');  // the third would be number 3
    h().key(kKeyEsc);
    run({"cust.dbf"});

    EXPECT_TRUE(snaps().seen("Index Create 1"));
    EXPECT_TRUE(snaps().seen("Index Expression for file: CUST.NTX"));
    EXPECT_TRUE(snaps().seen("Index Create 2"));
    EXPECT_TRUE(snaps().seen("Index Expression for file: BYID.NTX"));
    EXPECT_TRUE(snaps().seen("Index Create 3"));
    EXPECT_EQ(WININDEXFI(1), (std::vector<std::string>{"CUST.NTX", "BYID.NTX"}));
    AreaSelection area(1);
    EXPECT_EQ(INDEXKEY(1), "NAME");
    EXPECT_EQ(INDEXKEY(2), "ID");
    EXPECT_TRUE(fs::exists("CUST.NTX"));
    EXPECT_TRUE(sound("CUST.NTX"));
    EXPECT_TRUE(sound("BYID.NTX"));
    // The first index controls: Adams first.
    DBGOTOP();
    EXPECT_EQ(RECNO(), 2u);
}

TEST_F(IndexCommandsTest, NewRefusesKeysThatCannotIndexAndKeepsTheList) {
    index("cust.dbf", "name.ntx", "NAME");
    struct Case {
        const char* key;
        const char* why;
    } cases[] = {
        {"NOTES", "a memo"},
        {"NAME + NOTES", "a memo inside"},
        {"NAMEE", "a misspelt field"},
        {"NAME +", "a syntax error"},
    };
    h().pause(50);
    for (const Case& c : cases) {
        indexMenu('N');
        typeLine("bad.ntx");
        typeLine(c.key);
        h().pause(5);
        h().key(' ');  // acknowledges the message
        h().pause(5);
        h().key(kKeyEsc);  // the form is back with the key: Esc gives up
    }
    run({"cust.dbf", "name.ntx"});
    EXPECT_TRUE(snaps().seen(kIllegalExpression));
    const std::string shot = snaps().with(kIllegalExpression);
    EXPECT_EQ(WaitSnapshots::rowOf(shot, kIllegalExpression), r());
    EXPECT_FALSE(fs::exists("BAD.NTX"));
    EXPECT_EQ(WININDEXFI(1), std::vector<std::string>{"NAME.NTX"});
    AreaSelection area(1);
    EXPECT_EQ(INDEXKEY(1), "NAME");  // attached again after every refusal
    EXPECT_EQ(INDEXKEY(2), "");
}

// A refused key brings the form back with the text as typed, to be mended.
TEST_F(IndexCommandsTest, AnIllegalKeyComesBackToBeMended) {
    h().pause(50);
    indexMenu('N');
    typeLine("fixed.ntx");
    typeLine("NAMEE");
    h().pause(5);
    h().key(' ');  // acknowledges the message
    h().pause(5);  // the form is back
    for (int i = 0; i < 4; ++i) h().key(kKeyRight);
    h().key(kKeyDel);
    h().key(kKeyEnter);
    run({"cust.dbf"});
    const std::vector<std::string>& shots = snaps().shots();
    size_t i = 0;
    while (i < shots.size() && shots[i].find(kIllegalExpression) == std::string::npos) ++i;
    ASSERT_LT(i + 1, shots.size());
    EXPECT_EQ(WaitSnapshots::row(shots[i + 1], r() / 2 + 9).substr(5, 6), "NAMEE ");
    EXPECT_EQ(WININDEXFI(1), std::vector<std::string>{"FIXED.NTX"});
    EXPECT_EQ(RAWINDEXOP("fixed.ntx"), "NAME");
    EXPECT_TRUE(sound("fixed.ntx"));
}

// The offered key goes at the first key typed; a cursor key first keeps
// it to be added to.
TEST_F(IndexCommandsTest, TheFirstKeyReplacesTheOfferedKeyUnlessItMovesTheCursor) {
    index("cust.dbf", "b.ntx", "ID");
    h().pause(50);
    indexMenu('E');
    h().key(kKeyEnter);
    typeLine("-ID");  // replaces ID
    h().pause(5);
    h().key(kKeyEnter);
    for (int i = 0; i < 3; ++i) h().key(kKeyRight);
    typeLine("+1");  // after -ID
    h().pause(5);
    h().key(kKeyEsc);  // leaves the pick list
    run({"cust.dbf", "b.ntx"});
    EXPECT_EQ(RAWINDEXOP("b.ntx"), "-ID+1");
    EXPECT_TRUE(sound("b.ntx"));
}

TEST_F(IndexCommandsTest, NewOfANameInTheListRebuildsItInPlace) {
    index("cust.dbf", "name.ntx", "NAME");
    h().pause(50);
    indexMenu('N');
    typeLine("name");
    typeLine("UPPER(NAME)");
    run({"cust.dbf", "name.ntx"});
    EXPECT_EQ(WININDEXFI(1), std::vector<std::string>{"NAME.NTX"});
    AreaSelection area(1);
    EXPECT_EQ(INDEXKEY(1), "UPPER(NAME)");
    EXPECT_EQ(INDEXKEY(2), "");
}

TEST_F(IndexCommandsTest, FailuresLeaveTheListAndTheFilesAsTheyWere) {
    index("cust.dbf", "name.ntx", "NAME");
    // An index file that cannot be created: the error goes to the handler,
    // nothing joins the list, the old index is attached again.
    h().pause(50);
    indexMenu('N');
    typeLine("nodir/x.ntx");
    typeLine("ID");
    h().pause(5);
    h().key('d');  // Default, in the error handler's question
    // An index whose key expression reads well but whose header points its
    // root page beyond the file: the engine refuses it when attaching, and
    // the list is given back.
    fs::copy_file("name.ntx", "damaged.ntx");
    {
        std::fstream f("damaged.ntx", std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(4);
        f.write("\x00\x00\x00\x7F", 4);
    }
    const uintmax_t nameSize = fs::file_size("name.ntx");
    h().key('I');
    typeLine("damaged.ntx");
    h().pause(5);
    h().key(' ');  // acknowledges the handler's "Unable to Open File"
    run({"cust.dbf", "name.ntx"});
    EXPECT_FALSE(fs::exists("nodir"));
    EXPECT_TRUE(snaps().seen("Create error"));
    EXPECT_TRUE(snaps().seen("Unable to Open File"));
    EXPECT_EQ(WININDEXFI(1), std::vector<std::string>{"NAME.NTX"});
    EXPECT_EQ(fs::file_size("name.ntx"), nameSize);
    AreaSelection area(1);
    EXPECT_EQ(INDEXKEY(1), "NAME");
    EXPECT_EQ(INDEXKEY(2), "");
}

TEST_F(IndexCommandsTest, NewOverALinkToAnotherTableWritesNothingThere) {
    index("cust.dbf", "name.ntx", "NAME");
    table("ledger.dbf", {{"ACCOUNT", 'C', 10, 0}}, {{"'Cash'"}, {"'Bank'"}});
    fs::create_symlink("ledger.dbf", "LINK.NTX");
    auto bytes = [](const char* f) {
        std::ifstream in(f, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string ledger = bytes("ledger.dbf");
    h().pause(50);
    indexMenu('N');
    typeLine("link.ntx");
    typeLine("NAME");
    h().pause(5);
    h().key('d');  // Default, in the error handler's question
    run({"cust.dbf", "name.ntx"});
    EXPECT_TRUE(snaps().seen("nothing was written"));
    EXPECT_EQ(bytes("ledger.dbf"), ledger);
    EXPECT_TRUE(fs::is_symlink("LINK.NTX"));
    EXPECT_EQ(WININDEXFI(1), std::vector<std::string>{"NAME.NTX"});
    AreaSelection area(1);
    EXPECT_EQ(INDEXKEY(1), "NAME");
}

TEST_F(IndexCommandsTest, ChangeOrderPutsTheChosenEntryFirst) {
    index("cust.dbf", "a.ntx", "NAME");
    index("cust.dbf", "b.ntx", "ID");
    index("cust.dbf", "c.ntx", "UPPER(NAME)");
    index("cust.dbf", "d.ntx", "-ID");
    h().pause(50);
    for (const char* f : {"b", "c", "d"}) {
        h().key('I');
        typeLine(f);
    }
    h().key(8);  // Ctrl-H (and Backspace)
    h().key(kKeyDown);
    h().key(kKeyDown);
    h().pause(5);
    h().key(kKeyEnter);
    run({"cust.dbf", "a.ntx"});
    // While C was highlighted its key showed below the list.
    const std::string shot = snaps().with("Select file to make current controlling index");
    ASSERT_FALSE(shot.empty());
    const int top = r() / 2 - 4;
    EXPECT_NE(WaitSnapshots::row(snaps().shots()[snaps().shots().size() - 2], top + 11).find("UPPER(NAME)"),
              std::string::npos);
    EXPECT_EQ(WININDEXFI(1), (std::vector<std::string>{"C.NTX", "A.NTX", "B.NTX", "D.NTX"}));
    AreaSelection area(1);
    EXPECT_EQ(INDEXKEY(1), "UPPER(NAME)");
    EXPECT_EQ(INDEXKEY(4), "-ID");
    EXPECT_EQ(indexListToFront({"A", "B", "C", "D"}, 1), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(indexListToFront({"A", "B", "C", "D"}, 4), (std::vector<std::string>{"D", "A", "B", "C"}));
    EXPECT_EQ(indexListToFront({"A", "B"}, 3), (std::vector<std::string>{"A", "B"}));
}

TEST_F(IndexCommandsTest, CloseLeavesOneEmptyEntryAndNaturalOrder) {
    index("cust.dbf", "name.ntx", "NAME");
    h().pause(50);
    indexMenu('C');
    h().pause(1500);  // the one-second pause runs out
    h().key('I');
    h().pause(5);
    h().key(kKeyEsc);
    run({"cust.dbf", "name.ntx"});
    EXPECT_TRUE(snaps().seen(kClosingIndexes));
    EXPECT_TRUE(snaps().seen("Open Index #1"));
    EXPECT_EQ(WININDEXFI(1), std::vector<std::string>{""});
    AreaSelection area(1);
    EXPECT_EQ(INDEXKEY(), "");
    DBGOTOP();
    EXPECT_EQ(RECNO(), 1u);
}

TEST_F(IndexCommandsTest, RecreateAllRebuildsEachIndexFromItsOwnKey) {
    index("cust.dbf", "a.ntx", "NAME");
    index("cust.dbf", "b.ntx", "ID");
    index("cust.dbf", "c.ntx", "UPPER(NAME)");
    appendUnindexed(3);
    ASSERT_FALSE(sound("a.ntx"));
    h().pause(50);
    decline();  // A.NTX, opened at the start
    for (const char* f : {"b", "c"}) {
        h().key('I');
        typeLine(f);
        decline();
    }
    h().key(kKeyAlt('N'));  // Recreate all's quick key
    h().pause(5);
    h().key(' ');  // "Press any key ..."
    run({"cust.dbf", "a.ntx"});
    EXPECT_TRUE(snaps().seen("Press any key ..."));
    for (const char* f : {"a.ntx", "b.ntx", "c.ntx"}) EXPECT_TRUE(sound(f)) << f;
    EXPECT_EQ(RAWINDEXOP("c.ntx"), "UPPER(NAME)");
    EXPECT_EQ(WININDEXFI(1), (std::vector<std::string>{"A.NTX", "B.NTX", "C.NTX"}));
    AreaSelection area(1);
    EXPECT_EQ(INDEXKEY(3), "UPPER(NAME)");
}

// An index another program left far out of step with its table (1,059 of
// 1,100 keys changed while it was closed): the first move that passes over
// its stale entries tells so, naming the file and the way to mend it, once
// and not at every move after; Recreate all mends it.
TEST_F(IndexCommandsTest, AnIndexOutOfStepIsToldOnceAtItsOpenAndYRecreatesIt) {
    const std::string notice = "BIG.NTX is out of step with its table:";
    {
        AreaSelection area(100);
        ASSERT_TRUE(DBCREATE("big.dbf", std::vector<FieldSpec>{{"NAME", 'C', 8, 0}}));
        ASSERT_TRUE(DBUSEAREA(false, "", "big.dbf", "", false, false));
        for (int i = 1; i <= 1100; ++i) {
            char b[16];
            std::snprintf(b, sizeof b, "N%04d", i);
            DBAPPEND();
            FIELDPUT(1, Value::chr(b));
        }
        DBCLOSEARE();
    }
    index("big.dbf", "big.ntx", "NAME");
    {
        // Another program changes most keys while the index is closed.
        AreaSelection area(100);
        ASSERT_TRUE(DBUSEAREA(false, "", "big.dbf", "", false, false));
        for (uint32_t r = 2; r <= 1060; ++r) {
            DBGOTO(r);
            FIELDPUT(1, Value::chr("x" + std::to_string(r)));
        }
        DBCLOSEARE();
    }
    h().pause(50);
    onceSeen(notice, [this] {
        h().pause(5);
        h().key('y');  // "Recreate it now (Y/N)?"
        h().pause(5);
        h().key(' ');  // "Press any key ..." after the rebuild
        // Moves over what were the stale entries, and the list attached anew.
        for (int k : {kKeyDown, kKeyUp, kKeyCtrlPgDn, kKeyCtrlPgUp, kKeyDown}) h().key(k);
        h().key('I');
        h().key(kKeyEsc);
    });
    run({"big.dbf", "big.ntx"});
    int told = 0;
    bool shown = false;
    for (const std::string& shot : snaps().shots()) {
        const bool now = shot.find(notice) != std::string::npos;
        if (now && !shown) ++told;
        shown = now;
    }
    EXPECT_EQ(told, 1);
    const std::string shot = snaps().with(notice);
    EXPECT_NE(shot.find("its keys are not the keys of the table's records"), std::string::npos) << shot;
    EXPECT_NE(shot.find("Recreate it now (Y/N)?"), std::string::npos);
    EXPECT_TRUE(snaps().seen("Index Expression for file: BIG.NTX"));
    EXPECT_TRUE(snaps().seen("Press any key ..."));
    EXPECT_TRUE(verifyIndexFile("big.dbf", "big.ntx").empty());
}

TEST_F(IndexCommandsTest, EscDuringTheSecondRebuildAsksAndYStopsTheRest) {
    index("cust.dbf", "a.ntx", "NAME");
    index("cust.dbf", "b.ntx", "ID");
    index("cust.dbf", "c.ntx", "UPPER(NAME)");
    appendUnindexed(3);
    h().pause(50);
    decline();  // A.NTX, opened at the start
    for (const char* f : {"b", "c"}) {
        h().key('I');
        typeLine(f);
        decline();
    }
    indexMenu('R');
    // Esc typed while B is being built, then Y to the question and a key
    // for "Press any key ...".
    onceSeen("Index Expression for file: B.NTX", [this] {
        h().key(kKeyEsc);
        h().key('y');
        h().key(' ');
    });
    run({"cust.dbf", "a.ntx"});
    const std::string asked = snaps().with(kAbortRestQuestion);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(WaitSnapshots::row(asked, r()).substr(0, 32), kAbortRestQuestion);
    EXPECT_TRUE(sound("a.ntx"));
    EXPECT_TRUE(sound("b.ntx"));
    EXPECT_FALSE(sound("c.ntx"));  // not rebuilt
    EXPECT_FALSE(snaps().seen("Index Expression for file: C.NTX"));
    AreaSelection area(1);
    EXPECT_EQ(INDEXKEY(3), "UPPER(NAME)");  // but attached
}

// A terminal holds a lone Esc back for its delay; a build shorter than
// that must not hide it until after the next build.
TEST_F(IndexCommandsTest, ALoneEscDuringABuildIsSeenRightAfterIt) {
    index("cust.dbf", "a.ntx", "NAME");
    index("cust.dbf", "b.ntx", "ID");
    index("cust.dbf", "c.ntx", "UPPER(NAME)");
    appendUnindexed(3);
    h().pause(50);
    decline();
    for (const char* f : {"b", "c"}) {
        h().key('I');
        typeLine(f);
        decline();
    }
    indexMenu('R');
    onceSeen("Index Expression for file: B.NTX", [this] {
        h().loneEsc();
        h().key('y');
        h().key(' ');
    });
    run({"cust.dbf", "a.ntx"});
    EXPECT_TRUE(snaps().seen(kAbortRestQuestion));
    EXPECT_TRUE(sound("b.ntx"));
    EXPECT_FALSE(sound("c.ntx"));  // stopped before it
    EXPECT_FALSE(snaps().seen("Index Expression for file: C.NTX"));
}

TEST_F(IndexCommandsTest, EscAnsweredNGoesOnRebuilding) {
    index("cust.dbf", "a.ntx", "NAME");
    index("cust.dbf", "b.ntx", "ID");
    appendUnindexed(2);
    h().pause(50);
    decline();
    h().key('I');
    typeLine("b");
    decline();
    indexMenu('R');
    onceSeen("Index Expression for file: A.NTX", [this] {
        h().key(kKeyEsc);
        h().key('x');  // refused: only Y or N
        h().key('n');
        h().key(' ');
    });
    run({"cust.dbf", "a.ntx"});
    EXPECT_TRUE(snaps().seen(kAbortRestQuestion));
    EXPECT_TRUE(sound("a.ntx"));
    EXPECT_TRUE(sound("b.ntx"));
}

TEST_F(IndexCommandsTest, ModifyExpressionRebuildsOneIndexWithTheNewKey) {
    index("cust.dbf", "a.ntx", "NAME");
    index("cust.dbf", "b.ntx", "ID");
    h().pause(50);
    h().key('I');
    typeLine("b");
    indexMenu('E');
    h().key(kKeyDown);
    h().key(kKeyEnter);
    // The form offers B's key; Ctrl-Y empties it before the new one.
    h().key(25);
    typeLine("-ID");
    h().pause(5);
    h().key(kKeyEsc);  // leaves the pick list
    run({"cust.dbf", "a.ntx"});
    EXPECT_TRUE(snaps().seen("Select index file to recreate"));
    const std::string offered = snaps().with("Index Expression for file: B.NTX");
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(WaitSnapshots::row(offered, r() / 2 + 9).substr(5, 3), "ID ");
    EXPECT_EQ(RAWINDEXOP("b.ntx"), "-ID");
    EXPECT_TRUE(sound("b.ntx"));
    EXPECT_EQ(WININDEXFI(1), (std::vector<std::string>{"A.NTX", "B.NTX"}));
    AreaSelection area(1);
    EXPECT_EQ(INDEXKEY(2), "-ID");
}

// A clock that moves 40 ms each time it is read: a build on a few hundred
// records then lasts long enough to show its progress. It notes every
// percentage the message line shows.
class BusyClock : public ManualClock {
public:
    int64_t nowMs() override {
        advance(40);
        const CellScreen& s = videoScreen();
        std::string line;
        for (int c = 0; c < s.cols(); ++c) line += static_cast<char>(s.at(s.rows() - 1, c).ch);
        if (line.find('%') != std::string::npos) seen.push_back(line);
        return ManualClock::nowMs();
    }
    std::vector<std::string> seen;
};

TEST_F(IndexCommandsTest, ALongBuildShowsHowFarItHasGone) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 400; ++i) rows.push_back({"'N" + std::to_string(i * 7919 % 400) + "'", std::to_string(i)});
    table("big.dbf", {{"NAME", 'C', 10, 0}, {"ID", 'N', 5, 0}}, rows);
    BusyClock clock;
    Clock* prev = setConsoleClock(&clock);
    h().pause(50);
    indexMenu('N');
    typeLine("big");
    typeLine("NAME");
    run({"big.dbf"});
    setConsoleClock(prev);
    ASSERT_FALSE(clock.seen.empty());
    const std::string& line = clock.seen.back();
    const size_t at = line.find(kCreatingIndex);
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_NE(line.find('%', at), std::string::npos);
    EXPECT_TRUE(sound("BIG.NTX") || verifyIndexFile("big.dbf", "BIG.NTX").empty());
    // Never drawn twice within a tenth of a second: at most one line per
    // 100 ms of 40 ms reads, and every line after the text.
    EXPECT_LT(clock.seen.size(), 200u);
}

// The boxes' rows follow the screen's last row r.
class IndexGeometryTest : public test::CommandScenario, public ::testing::WithParamInterface<int> {
protected:
    int rows() const override { return GetParam(); }
};

TEST_P(IndexGeometryTest, BoxesSitWhereTheRowCountPutsThem) {
    const int r = GetParam() - 1;
    table("cust.dbf", {{"NAME", 'C', 12, 0}}, {{"'Adams'"}, {"'Brown'"}});
    index("cust.dbf", "a.ntx", "NAME");
    h().pause(50);
    h().key(kKeyAlt('I'));
    h().key('N');
    h().pause(5);
    h().keys("z");
    h().key(kKeyEnter);
    h().pause(5);
    h().key(kKeyEsc);  // the expression form
    h().key('I');
    h().pause(5);
    h().key(kKeyEsc);
    h().key(8);
    h().pause(5);
    h().key(kKeyEsc);
    h().key(kKeyAlt('I'));
    h().key('R');
    h().pause(5);
    h().key(kKeyEsc);  // the rebuild's form
    h().pause(5);
    h().key(' ');
    const std::string sw = "/" + std::to_string(GetParam());
    run({"cust.dbf", "a.ntx", sw});
    struct Where {
        const char* text;
        int row;
        int col;
    } where[] = {
        {"Index Create 2", r / 2 + 8, 4},
        {"Index Expression for file: Z.NTX", r / 2 + 8, 5},
        {"Open Index #2", r - 4, 4},
        {"Select file to make current controlling index", r / 2 - 6, -1},
        {"Index Expression for file: A.NTX", r / 2 + 8, 5},
    };
    for (const Where& w : where) {
        const std::string shot = snaps().with(w.text);
        ASSERT_FALSE(shot.empty()) << w.text;
        const int row = WaitSnapshots::rowOf(shot, w.text);
        EXPECT_EQ(row, w.row) << w.text << " at " << GetParam() << " rows";
        if (w.col >= 0) {
            EXPECT_EQ(WaitSnapshots::row(shot, row).find(w.text), static_cast<size_t>(w.col)) << w.text;
        }
    }
    // The rebuild's list: its first entry on row T+1, T = INT(r/2 - 1).
    const std::string rebuilding = snaps().with("Index Expression for file: A.NTX");
    EXPECT_EQ(WaitSnapshots::row(rebuilding, r / 2).substr(4, 5), "A.NTX");
}

INSTANTIATE_TEST_SUITE_P(Rows, IndexGeometryTest, ::testing::Values(25, 43, 50));

}  // namespace
}  // namespace dovrel
