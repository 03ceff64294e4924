// Go to, Locate and Seek on the headless screen: the entry's width, the
// notices and where the pointer ends, the remembered texts, Esc during a
// long locate, and the seek forms of character, numeric and date keys.
#include "commands/search.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "commands/cmdscenario.h"
#include "commands/index_list.h"
#include "menu/appmenu.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "shell/modules.h"
#include "support/screenread.h"

namespace dovrel {
namespace {

using test::WaitSnapshots;

class SearchTest : public test::CommandScenario {
protected:
    void SetUp() override {
        CommandScenario::SetUp();
        lastSeekText("");
        lastLocateCondition("");
    }
    void TearDown() override {
        lastSeekText("");
        lastLocateCondition("");
        CommandScenario::TearDown();
    }
    // n records: NAME "N<i>" except the SM names at 7, 20 and 300, ID i, AMOUNT
    // i mod 50, BORN 1990-01-01 plus i days.
    void numbered(int n) {
        std::vector<std::vector<std::string>> rows;
        for (int i = 1; i <= n; ++i) {
            std::string name = i == 7     ? "SMITH"
                               : i == 20  ? "SMALL"
                               : i == 300 ? "SMIRNOV"
                                          : "N" + std::to_string(i);
            rows.push_back({"'" + name + "'", std::to_string(i), std::to_string(i % 50),
                            "STOD('19900101') + " + std::to_string(i)});
        }
        table("t.dbf", {{"NAME", 'C', 12, 0}, {"ID", 'N', 6, 0}, {"AMOUNT", 'N', 6, 0}, {"BORN", 'D', 8, 0}},
              rows);
    }
    void typeLine(const std::string& text) {
        h().keys(text);
        h().key(kKeyEnter);
    }
    // A number typed into an entry of `places` digits: typed to its end the
    // entry ends by itself, and an Enter after it would reach the main loop
    // (where it is Change record).
    void typeNumber(const std::string& text, size_t places) {
        if (text.size() < places)
            typeLine(text);
        else
            h().keys(text);
    }
    static long recno(int window = 1) {
        AreaSelection area(window);
        return static_cast<long>(RECNO());
    }
    // The notice as the user sees it, on the given row of some snapshot.
    bool noticeOn(const std::string& text, int row) const {
        const std::string shot = snaps().with(noticeText(text));
        return !shot.empty() && WaitSnapshots::rowOf(shot, noticeText(text)) == row;
    }
};

TEST_F(SearchTest, GoToOffersTheRecordCountsDigitsAndRefusesOutsideIt) {
    numbered(500);
    h().pause(50);
    h().key('G');
    typeNumber("250", 3);
    for (const char* bad : {"0", "501"}) {
        h().key('G');
        typeNumber(bad, 3);
        h().pause(5);
        h().key(' ');  // ends the notice
    }
    run({"t.dbf"});
    // Three digit places, the entry one column after the label, showing the
    // record the pointer was on.
    const std::string first = snaps().with("GoTo Record #");
    EXPECT_EQ(WaitSnapshots::row(first, 4).substr(30, 17), "GoTo Record #   1");
    EXPECT_EQ(WaitSnapshots::row(first, 4).substr(47, 1), " ");
    EXPECT_TRUE(noticeOn(kNoticeOutOfScope, 5));
    EXPECT_EQ(recno(), 250);  // both refusals left it there
}

// Quick typing: G, 10 and Enter at once. The two-digit entry ends by
// itself, so that Enter is dropped; the next key (a second Enter, Change
// record) finds the rows already showing record 10 and those after it.
TEST_F(SearchTest, GoToTypedQuicklyShowsTheRecordBeforeTheNextKey) {
    numbered(50);
    registerAllCommands();
    std::vector<std::string> rowsSeen;
    replaceHandler(kCmdChangeRecord,
                   [&] { rowsSeen.push_back(test::cells(8, 3, 5) + "," + test::cells(9, 3, 5)); });
    h().pause(50);
    h().key('G');
    typeLine("10");
    h().key(kKeyEnter);
    run({"t.dbf"});
    EXPECT_EQ(recno(), 10);
    ASSERT_EQ(rowsSeen.size(), 1u) << "one Enter was dropped, the other changes the record";
    EXPECT_EQ(rowsSeen[0], "N10,N11");
}

TEST_F(SearchTest, GoToAtEndOfFileOffersZero) {
    // An empty table: the pointer is at end of file; one digit place.
    table("empty.dbf", {{"NAME", 'C', 12, 0}}, {});
    h().pause(50);
    h().key('G');
    typeLine("1");
    h().pause(5);
    h().key(' ');
    run({"empty.dbf"});
    const std::string shot = snaps().with("GoTo Record #");
    EXPECT_EQ(WaitSnapshots::row(shot, 4).substr(30, 16), "GoTo Record # 0 ");
    EXPECT_TRUE(noticeOn(kNoticeOutOfScope, 5));
    AreaSelection area(1);
    EXPECT_TRUE(DBEOF());
}

TEST_F(SearchTest, LocateFindsTheNextMatchAndRemembersTheCondition) {
    numbered(60);
    h().pause(50);
    // Record 1 matches (1 % 50 == 1) but the search starts after it.
    h().key('L');
    typeLine("AMOUNT = 1");
    h().key('L');  // the remembered condition, accepted as it stands
    h().key(kKeyEnter);
    run({"t.dbf"});
    EXPECT_EQ(lastLocateCondition(), "AMOUNT = 1");
    EXPECT_EQ(recno(), 51);
    EXPECT_TRUE(snaps().seen("Locate For : AMOUNT = 1"));
}

// A paste far longer than the condition entry, holding Enter, Esc and the
// letters of commands, stays in the entry: the form is still there to be
// cleared and filled in, and no command ran (no record was added).
TEST_F(SearchTest, ALongPasteIntoTheLocateEntryStaysInTheEntry) {
    numbered(60);
    h().pause(50);
    h().key('L');
    h().pause(5);
    std::string text = "ID = 99\rA\r\033A";
    for (int i = 0; i < 40; ++i) text += "A\r\x1bZ\r" + std::string(10, 'A');
    h().paste(text);
    h().pause(5);
    h().key(kKeyHome);
    h().key(kKeyCtrlY);
    typeLine("AMOUNT = 1");
    run({"t.dbf"});
    EXPECT_TRUE(snaps().seen("Locate For : ID = 99 A A"));
    EXPECT_EQ(lastLocateCondition(), "AMOUNT = 1");
    EXPECT_EQ(recno(), 51);
    AreaSelection area(1);
    EXPECT_EQ(LASTREC(), 60u);
}

TEST_F(SearchTest, LocateFailuresLeaveThePointerAndTheRememberedCondition) {
    numbered(60);
    h().pause(50);
    h().key('G');
    typeLine("5");
    h().key('L');
    typeLine("ID = 3");  // before the pointer: not found going forward
    h().pause(5);
    h().key(' ');
    h().key('L');
    h().key(25);          // Ctrl-Y empties the entry
    typeLine("IDD = 3");  // a misspelt field
    h().pause(5);
    h().key(' ');
    h().key('L');
    h().key(25);
    typeLine("NAME");  // not logical
    h().pause(5);
    h().key(' ');
    run({"t.dbf"});
    EXPECT_TRUE(noticeOn(kNoticeOutOfScope, 6));
    EXPECT_TRUE(noticeOn(kNoticeLocateError, 6));
    EXPECT_EQ(lastLocateCondition(), "ID = 3");
    EXPECT_EQ(recno(), 5);
}

TEST_F(SearchTest, EscDuringALongLocateAbortsAndGoesBack) {
    numbered(3000);
    h().pause(50);
    h().key('G');
    typeLine("10");
    h().key('L');
    typeLine("ID = 2999");
    h().key(kKeyEsc);  // waiting while the search runs
    h().pause(5);
    h().key(' ');
    run({"t.dbf"});
    EXPECT_TRUE(noticeOn(kNoticeAborted, 6));
    EXPECT_EQ(recno(), 10);
}

// With the NAME index open each locate goes on from the current record in
// index order (N1 N10 .. N19 N2 .. N59 N6 N60 N7.. N9): the matches 9, 10,
// 59 and 60 are found as 10, 59, 60, 9, then nothing is left after 9.
class LocateInIndexOrder : public SearchTest, public ::testing::WithParamInterface<std::pair<int, long>> {};

TEST_P(LocateInIndexOrder, FindsTheMatchesInTheOrderOfTheIndex) {
    const auto [times, endsAt] = GetParam();
    numbered(60);
    index("t.dbf", "name.ntx", "NAME");
    h().pause(50);
    h().key('L');
    typeLine("AMOUNT = 9 .OR. AMOUNT = 10");
    // (Keys typed while a locate runs are taken by it: each waits.)
    for (int i = 1; i < times; ++i) {
        h().pause(5);
        h().key('L');
        h().key(kKeyEnter);
    }
    h().pause(5);
    h().key(' ');
    run({"t.dbf", "name.ntx"});
    EXPECT_EQ(recno(), endsAt) << times << " locates";
    EXPECT_EQ(noticeOn(kNoticeOutOfScope, 6), times == 5) << times << " locates";
}

INSTANTIATE_TEST_SUITE_P(Repeated, LocateInIndexOrder,
                         ::testing::Values(std::pair{1, 10L}, std::pair{2, 59L}, std::pair{3, 60L},
                                           std::pair{4, 9L}, std::pair{5, 9L}));

TEST_F(SearchTest, SeekNeedsAnIndexThatCanBeSought) {
    numbered(10);
    index("t.dbf", "logic.ntx", "ID > 5");
    h().pause(50);
    h().key('S');  // shown for 4 seconds of the console clock
    run({"t.dbf"});
    const std::string shot = snaps().with(kIndexNotOpen);
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(WaitSnapshots::rowOf(shot, kIndexNotOpen), 4);
    EXPECT_EQ(recno(), 1);
}

TEST_F(SearchTest, SeekOnALogicalKeyIsRefusedToo) {
    numbered(10);
    index("t.dbf", "logic.ntx", "ID > 5");
    h().pause(50);
    h().key('S');
    run({"t.dbf", "logic.ntx"});
    EXPECT_TRUE(snaps().seen(kIndexNotOpen));
}

TEST_F(SearchTest, SeekByKeyType) {
    numbered(400);
    index("t.dbf", "name.ntx", "NAME");
    index("t.dbf", "amount.ntx", "AMOUNT");
    index("t.dbf", "born.ntx", "BORN");
    h().pause(50);
    h().key('S');
    typeLine("SMI");  // the first key beginning with SMI: SMIRNOV before SMITH
    h().key('I');
    typeLine("amount");
    h().key(8);  // make AMOUNT control
    h().key(kKeyDown);
    h().key(kKeyEnter);
    h().key('S');
    typeLine("42");
    run({"t.dbf", "name.ntx"});
    EXPECT_TRUE(snaps().seen("Seek: "));
    EXPECT_TRUE(snaps().seen("Enter pattern for seek:"));
    AreaSelection area(1);
    EXPECT_EQ(INDEXKEY(), "AMOUNT");
    EXPECT_EQ(RECNO(), 42u);  // the first record with AMOUNT 42
    EXPECT_EQ(lastSeekText(), "        42");
}

TEST_F(SearchTest, SeekFindsTheFirstKeyBeginningWithTheText) {
    numbered(400);
    index("t.dbf", "name.ntx", "NAME");
    h().pause(50);
    h().key('S');
    typeLine("SMI");
    run({"t.dbf", "name.ntx"});
    EXPECT_EQ(recno(), 300);  // SMIRNOV
    EXPECT_EQ(lastSeekText(), "SMI");
}

TEST_F(SearchTest, SeekNotFoundGoesBackAndTheTextIsRemembered) {
    numbered(40);
    index("t.dbf", "name.ntx", "NAME");
    h().pause(50);
    h().key('G');
    typeNumber("12", 2);
    h().key('S');
    typeLine("ZZZ");
    h().pause(5);
    h().key(' ');
    h().key('S');  // Esc at the form: the offered text stays remembered
    h().pause(5);
    h().key(kKeyEsc);
    run({"t.dbf", "name.ntx"});
    EXPECT_TRUE(noticeOn(kNoticeNotFound, 5));
    EXPECT_EQ(recno(), 12);
    EXPECT_EQ(lastSeekText(), "ZZZ");
    // The form after the notice offered it.
    const auto& shots = snaps().shots();
    size_t i = 0;
    while (i < shots.size() && shots[i].find(noticeText(kNoticeNotFound)) == std::string::npos) ++i;
    bool offered = false;
    for (size_t j = i + 1; j < shots.size(); ++j)
        if (shots[j].find(noticeText(kNoticeNotFound)) == std::string::npos &&
            WaitSnapshots::row(shots[j], 4).substr(20, 9) == "Seek: ZZZ")
            offered = true;
    EXPECT_TRUE(offered);
}

// The seek form of each key type: the box's right side and where the
// entry may reach.
struct SeekBoxCase {
    const char* key;
    const char* typed;
    int right;
};

class SeekBoxTest : public SearchTest, public ::testing::WithParamInterface<SeekBoxCase> {};

TEST_P(SeekBoxTest, TheBoxHoldsItsEntry) {
    const SeekBoxCase c = GetParam();
    numbered(60);
    index("t.dbf", "k.ntx", c.key);
    h().pause(50);
    h().key('S');
    h().keys(c.typed);
    h().pause(5);
    h().key(kKeyEsc);
    run({"t.dbf", "k.ntx"});
    std::string shot;
    for (const auto& s : snaps().shots())
        if (WaitSnapshots::row(s, 4).find(c.typed) != std::string::npos) shot = s;
    ASSERT_FALSE(shot.empty());
    const std::string top = WaitSnapshots::row(shot, 3);
    const std::string row = WaitSnapshots::row(shot, 4);
    EXPECT_EQ(top[15], '\xD5');
    EXPECT_EQ(top[c.right], '\xB8');
    EXPECT_EQ(row[c.right], '\xB3');
    // The entry ends inside the box: its last digit or letter lies left of
    // the right side.
    EXPECT_LT(row.rfind(c.typed), static_cast<size_t>(c.right));
}

// A numeric entry runs 30 columns from column 44, so its box reaches column
// 74; character and date entries fit the narrow box.
INSTANTIATE_TEST_SUITE_P(KeyTypes, SeekBoxTest,
                         ::testing::Values(SeekBoxCase{"AMOUNT", "42", 74}, SeekBoxCase{"NAME", "N1", 63},
                                           SeekBoxCase{"BORN", "01/1", 63}));

// Two-digit years typed are read in the hundred years ending 20 years
// after today's unless the configuration names an EPOCH:; CENTURY:ON shows
// and takes four-digit years.
TEST_F(SearchTest, DatesFollowTheConfiguredEpochAndCentury) {
    table("d.dbf", {{"BORN", 'D', 8, 0}}, {{"STOD('19030104')"}, {"STOD('20030104')"}});
    index("d.dbf", "born.ntx", "BORN");
    struct Case {
        const char* config;  // the configuration file's text ("" none)
        const char* typed;
        long found;
        const char* shown;  // the first row of the browse
    };
    const Case cases[] = {
        {"", "01/04/03", 2, "01/04/03"},
        {"EPOCH:1900\r\n", "01/04/03", 1, "01/04/03"},
        {"CENTURY:ON\r\n", "01/04/2003", 2, "01/04/1903"},
        {"CENTURY:ON\r\nEPOCH:1900\r\n", "01/04/03", 1, "01/04/1903"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        snaps_->clear();
        std::vector<std::string> words = {"d.dbf", "born.ntx"};
        if (*c.config) {
            std::ofstream("setup.ini", std::ios::binary) << c.config;
            words.push_back("@setup.ini");
        }
        h().pause(50);
        h().key('S');
        typeLine(c.typed);
        run(words);
        EXPECT_EQ(recno(), c.found);
        const std::string shot = snaps().with("Enter pattern for seek:");
        ASSERT_FALSE(shot.empty());
        EXPECT_EQ(WaitSnapshots::row(shot, 8).substr(3, std::string(c.shown).size()), c.shown);
        resetProgramState();
    }
}

TEST_F(SearchTest, SeekOnADateKey) {
    numbered(30);
    index("t.dbf", "born.ntx", "BORN");
    h().pause(50);
    h().key('S');
    typeLine("01/11/90");  // the date format in force: MM/DD/YY
    run({"t.dbf", "born.ntx"});
    EXPECT_TRUE(snaps().seen("Enter pattern for seek:"));
    EXPECT_EQ(recno(), 10);  // 1990-01-01 plus 10 days
    EXPECT_EQ(lastSeekText(), "01/11/90");
}

}  // namespace
}  // namespace dovrel
