// QELMESG placements and cutting, CDATE, the display-mode routines and the
// desktop painter on the headless screen.
#include "ui/display.h"

#include <gtest/gtest.h>

#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "platform/console/settings.h"
#include "support/screenread.h"
#include "support/waitsnap.h"
#include "ui/params.h"
#include "support/scenario.h"

namespace dovrel {
namespace {

// Every test starts on a screen full of dots in attribute 0x07 with W/N as the standard colour, so
// a cell that was written, even with a space, can be told from one left alone.
class DisplayTest : public test::Scenario {
protected:
    void SetUp() override {
        // The base set-up comes first because it starts the session whose screen is filled below.
        Scenario::SetUp();
        SETCOLOR("W/N");
        videoScreen().fill(0, 0, MAXROW(), MAXCOL(), '.', 0x07);
    }
    // The text of row r, columns from..to, from the video memory.
};

// A single number is the right bound ("center,15" is 0 to 15), while a number followed by an empty
// part is the left one ("Center,20," is 20 to 79). Parts that are not numbers fall back to the
// full width, and blanks or a trailing quote around a number do no harm. A plain column or an
// unknown word has no bounds.
TEST_F(DisplayTest, PlacementBounds) {
    struct Case {
        Placement p;
        std::optional<std::pair<int, int>> bounds;
    };
    const Case cases[] = {
        {"center", std::make_pair(0, 79)},
        {"CENTER", std::make_pair(0, 79)},
        {"center,15", std::make_pair(0, 15)},
        {"center,15,63", std::make_pair(15, 63)},
        {"center,04,71", std::make_pair(4, 71)},
        {"center, 12 , 67'", std::make_pair(12, 67)},
        {"center,x,y", std::make_pair(0, 79)},
        {"Center,20,", std::make_pair(20, 79)},
        {"left", std::nullopt},
        {7, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.p.bounds(), c.bounds);
    EXPECT_EQ(Placement(7).column(), 7);
    EXPECT_FALSE(Placement("center").column().has_value());
}

// The start is left + (right - left - length) / 2 + 0.5, cut to a whole column: for "abcd" in 15
// to 63 that is 15 + 22 + 0.5, so 37. The room is right - left, one less than the inclusive
// columns, which is why 0 to 15 shows 15 characters and not 16.
TEST_F(DisplayTest, CentringAndCutting) {
    struct Case {
        const char* text;
        const char* placement;
        int start;          // first column written
        const char* shown;  // what is written there
    };
    const Case cases[] = {
        {"abcd", "center,15", 6, "abcd"},                               // (15 - 4) / 2 + 0.5 = 6
        {"abcd", "center,15,63", 37, "abcd"},                           // 15 + 22
        {"abc", "center,10,20", 14, "abc"},                             // 10 + 3.5 + 0.5
        {"0123456789ABCDEFGHIJ", "center,0,15", 0, "0123456789ABCDE"},  // cut to 15
        {"x", "center", 39, "x"},
    };
    for (const Case& c : cases) {
        // All cases write to row 3, so the dots are put back before each one; otherwise the
        // previous text could stand beside the new one.
        videoScreen().fill(0, 0, MAXROW(), MAXCOL(), '.', 0x07);
        QELMESG(c.text, 3, c.placement);
        const int len = static_cast<int>(std::string(c.shown).size());
        EXPECT_EQ(test::cells(3, c.start, c.start + len - 1), c.shown) << c.text << " " << c.placement;
        // The dots on both sides must survive, which shows that the message is not padded with
        // blanks.
        EXPECT_EQ(videoScreen().at(3, c.start + len).ch, '.') << c.text << " " << c.placement;
        if (c.start > 0) {
            EXPECT_EQ(videoScreen().at(3, c.start - 1).ch, '.') << c.text << " " << c.placement;
        }
    }
}

// Comparing the whole saved screen also catches text that lands on a row other than 3.
TEST_F(DisplayTest, NothingIsWrittenForInvertedBoundsOrUnknownPlacement) {
    const std::string before = SAVESCREEN();
    QELMESG("text", 3, "center,60,20");
    QELMESG("text", 3, "middle");
    EXPECT_EQ(SAVESCREEN(), before);
}

TEST_F(DisplayTest, ColumnPlacementColourAndCursorRestored) {
    // A position away from the message's row makes a cursor that was moved and not put back show
    // up below.
    SETPOS(10, 10);
    QELMESG("Hello", 5, 70, "W+/R");
    EXPECT_EQ(test::cells(5, 70, 74), "Hello");
    EXPECT_EQ(videoScreen().at(5, 70).attr, colorPairToAttr("W+/R"));
    // The colour argument holds for the one message only; the standard colour is still the W/N of
    // SetUp.
    EXPECT_EQ(standardAttr(), colorPairToAttr("W/N"));
    EXPECT_EQ(ROW(), 10);
    EXPECT_EQ(COL(), 10);
    // Clipped at the right edge, never wrapped.
    QELMESG("Overflowing", 6, 75);
    // Of the 11 characters only five fit in columns 75 to 79, and the start of the next row keeps
    // its dot.
    EXPECT_EQ(test::cells(6, 75, 79), "Overf");
    EXPECT_EQ(videoScreen().at(7, 0).ch, '.');
}

TEST_F(DisplayTest, SaveScreenWaitsAndRestoresTheRow) {
    // The key is queued beforehand because QELMESG waits for it before it returns.
    session_->backend().key('k');
    SETCURSOR(kCursorNormal);
    // The message is gone again when QELMESG returns, so only a snapshot taken during the wait can
    // show it.
    test::WaitSnapshots snaps;
    QELMESG("Notice", 15, "center,5,60", std::nullopt, 0.0, "bell", "save_scrn");
    // The row was shown while waiting and is back now; the key was taken.
    EXPECT_EQ(test::WaitSnapshots::rowOf(snaps.with("Notice"), "Notice"), 15);
    EXPECT_EQ(test::cells(15, 0, 79), std::string(80, '.'));
    EXPECT_EQ(LASTKEY(), 'k');
    EXPECT_EQ(session_->backend().bells(), 1);
    // The cursor shape set before the call must be in force again after it.
    EXPECT_EQ(SETCURSOR(), kCursorNormal);
}

TEST_F(DisplayTest, CDateTexts) {
    struct Case {
        int y, m, d;
        const char* expected;
    };
    const Case cases[] = {
        {1994, 3, 5, "March 5, 1994"},
        {2026, 12, 22, "December 22, 2026"},
        {2000, 1, 31, "January 31, 2000"},
    };
    for (const Case& c : cases) EXPECT_EQ(CDATE(Value::dateOf(dateFromYmd(c.y, c.m, c.d))), c.expected);
    // The zero date gives a single space, not an empty string.
    EXPECT_EQ(CDATE(Value::dateOf(0)), " ");
    const std::string today = CDATE();
    EXPECT_NE(today.find(", "), std::string::npos);
    // A value that is not a date is treated like a missing argument: both give today.
    EXPECT_EQ(today, CDATE(Value::chr("not a date")));
}

TEST_F(DisplayTest, DisplayModes) {
    struct Case {
        const char* switches;
        int rows;
    };
    // When 43 and 50 are both given, 43 wins; switches that name neither leave 25 rows.
    const Case cases[] = {
        {"/43", 43}, {"/50/43", 43}, {"/50", 50}, {"/m/25", 25}, {"/C1", 25}, {"", 25},
    };
    for (const Case& c : cases) {
        SETMODE(25);
        // The result is the row count before the change, hence 25 for every case, even those that
        // end with 43 or 50 rows.
        EXPECT_EQ(DISPLAYMOD(std::string(c.switches)), 25);
        EXPECT_EQ(MAXROW() + 1, c.rows) << c.switches;
    }
    SETMODE(43);
    videoScreen().put(3, 3, 'z', 7);
    // Called without switches, it still reports the current 43 rows and blanks the screen, so the
    // z put at 3,3 is gone.
    EXPECT_EQ(DISPLAYMOD(), 43);
    EXPECT_EQ(videoScreen().at(3, 3).ch, ' ');  // cleared
    for (int rows : {25, 50, 43}) {
        RESETDISPL(rows);
        EXPECT_EQ(MAXROW() + 1, rows);
    }
    // The loop ends in 43 rows, and a count of 30 is ignored, so 43 stays.
    RESETDISPL(30);
    EXPECT_EQ(MAXROW() + 1, 43);
    EXPECT_EQ(SAVEMODE(43), 43);
    EXPECT_EQ(SAVEMODE(), 43);
}

TEST_F(DisplayTest, MessageSetAndDesktop) {
    MESSAGESET();
    // Row 24 is the last of the 25 rows, the same row that SHOWBACKGR paints as the message line
    // below.
    EXPECT_EQ(SET(kSetMessage).num(), 24);
    EXPECT_FALSE(SET(kSetMCenter).logic());

    SHOWBACKGR();
    const uint8_t desk = colorPairToAttr("W+/N*"), msg = colorPairToAttr("W+/R");
    // The desktop fills rows 2 to 23 with the code page 437 shade character 0xB1; both edges and
    // the middle are sampled in each row.
    for (int r = 2; r <= 23; ++r)
        for (int c : {0, 40, 79}) {
            EXPECT_EQ(videoScreen().at(r, c).ch, 0xB1) << r << "," << c;
            EXPECT_EQ(videoScreen().at(r, c).attr, desk) << r << "," << c;
        }
    for (int c : {0, 79}) {
        EXPECT_EQ(videoScreen().at(24, c).ch, ' ');
        EXPECT_EQ(videoScreen().at(24, c).attr, msg);
    }
    EXPECT_EQ(videoScreen().at(1, 5).ch, '.');  // the bar row is not touched
    EXPECT_EQ(standardAttr(), colorPairToAttr("W/N"));
}

}  // namespace
}  // namespace dovrel
