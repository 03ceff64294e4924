// The About box, the environment summary and the numeric-position skipper on
// the headless screen.
#include "shell/about.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "desktop/wintable.h"
#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "screen/box.h"
#include "screen/qelmouse.h"
#include "views/arrayview.h"
#include "ui/registry.h"
#include "ui/params.h"
#include "support/scenario.h"

namespace dovrel {
namespace {

// Runs the About box and the environment summary against scripted input and checks both what they
// drew and what they left behind. A test queues its whole script first, since the call returns
// only after the box has closed. SetUp paints a known background and saves it in before_, and a
// wait ticker copies the screen into shown_ at each wait. The layout checks therefore read shown_
// after the routine has returned, while the live screen is compared with before_ to prove it was
// restored. The last two tests need no screen: one steps a number through SKIPPER, the other looks
// up command records.
class AboutTest : public test::Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        SETCOLOR("W/B,N/W");
        // The dots must be painted before the save below; a cell that a box fails to put back then
        // differs from before_.
        videoScreen().fill(0, 0, 24, 79, '.', 0x07);
        before_ = SAVESCREEN();
        // The screen as it stood at the last wait for input.
        addWaitTicker([this] { shown_ = SAVESCREEN(); });
    }
    HeadlessBackend& in() { return session_->backend(); }
    Cell shownCell(int row, int col) {
        // A saved screen holds two bytes a cell, character then attribute, in rows of 80. Row 5,
        // column 13 is at (400 + 13) * 2 = 826.
        const size_t at = (static_cast<size_t>(row) * 80 + static_cast<size_t>(col)) * 2;
        // With no wait yet shown_ is empty, so a check fails on a zero cell instead of reading
        // past the end.
        if (at + 1 >= shown_.size()) return Cell{0, 0};
        return Cell{static_cast<uint8_t>(shown_[at]), static_cast<uint8_t>(shown_[at + 1])};
    }
    // Both end columns are included: 4 to 36 gives 33 characters.
    std::string shownRow(int row, int from, int to) {
        std::string s;
        for (int c = from; c <= to; ++c) s += static_cast<char>(shownCell(row, c).ch);
        return s;
    }
    int shownChar(int row, int col) { return shownCell(row, col).ch; }
    int shownAttr(int row, int col) { return shownCell(row, col).attr; }

    std::string before_;
    std::string shown_;
};

TEST_F(AboutTest, AboutClosesOnEscARightClickOrTheButtonOnly) {
    // Each script starts with events that must not close the box and ends
    // with one that does; the box must use up the whole script. Events are
    // apart in time, so each is read on its own.
    auto ignored = [](HeadlessBackend& b) {
        b.mouse(0, 0, 0);  // the pointer away from the button
        b.pause(300);
        b.key('a');
        b.pause(300);
        b.key(13);
        b.pause(300);
        b.key(32);
        b.pause(300);
        b.click(10, 20);
        b.pause(300);
        b.click(16, 37);  // beside the button
        b.pause(300);
        b.click(16, 43);
        b.pause(300);
        b.click(15, 40);  // on its frame
        b.pause(300);
        b.key(kKeyF10);
    };
    // Columns 38 and 42 are the outermost cells that close the box, next to the ignored clicks at
    // 37 and 43. The right click lands outside the box, whose top left corner is at row 5, column
    // 13.
    const struct {
        const char* name;
        std::function<void(HeadlessBackend&)> close;
    } cases[] = {
        {"Esc", [](HeadlessBackend& b) { b.key(27); }},
        {"right click", [](HeadlessBackend& b) { b.click(3, 3, kMouseRight); }},
        {"click on Esc", [](HeadlessBackend& b) { b.click(16, 40); }},
        {"click on the button's left end", [](HeadlessBackend& b) { b.click(16, 38); }},
        {"click on the button's right end", [](HeadlessBackend& b) { b.click(16, 42); }},
    };
    for (const auto& c : cases) {
        // Events left over from a case that closed too early would otherwise run into the next
        // one.
        in().clearScript();
        ignored(in());
        in().pause(300);
        c.close(in());
        const std::string colour = SETCOLOR();
        EXPECT_NO_THROW(G_ABOUT()) << c.name;
        // Leftover events mean that one of the ignored ones closed the box.
        EXPECT_EQ(in().pending(), 0u) << c.name << ": closed too early";
        EXPECT_EQ(SAVESCREEN(), before_) << c.name;
        EXPECT_EQ(SETCOLOR(), colour) << c.name;
    }
}

TEST_F(AboutTest, AboutBoxLayout) {
    in().pause(100);  // a wait, so the box is presented
    in().key(27);
    G_ABOUT();
    // The title's right end depends on the credit's length: 10 characters fill columns 16 to 25,
    // with the blank at 26 and the closing frame character at 27.
    const int len = static_cast<int>(std::string(kAboutCredits[0]).size());
    EXPECT_EQ(shownChar(5, 13), 0xD5);
    EXPECT_EQ(shownChar(19, 66), 0xBE);
    EXPECT_EQ(shownChar(5, 14), 0xB5);
    EXPECT_EQ(shownRow(5, 15, 15 + len + 1), std::string(" ") + kAboutCredits[0] + " ");
    EXPECT_EQ(shownAttr(5, 16), colorPairToAttr("W/RB+"));
    EXPECT_EQ(shownChar(5, 15 + len + 2), 0xC6);
    EXPECT_EQ(shownAttr(5, 15 + len + 2), colorPairToAttr("N/BG"));
    EXPECT_EQ(shownRow(8, 31, 48), "Dovrel Version 1.0");
    EXPECT_EQ(shownAttr(8, 31), colorPairToAttr("N/BG"));
    EXPECT_EQ(shownRow(10, 16, 15 + static_cast<int>(std::string(kAboutCredits[1]).size())), kAboutCredits[1]);
    EXPECT_EQ(shownChar(15, 37), 0xD5);  // the button box
    EXPECT_EQ(shownChar(17, 43), 0xBE);
    EXPECT_EQ(shownRow(16, 39, 41), "Esc");
    EXPECT_EQ(shownAttr(16, 39), colorPairToAttr("W+/RB+"));
    // Every credit line stays inside the box (its inner right column is 65).
    const size_t room[4] = {48, 50, 46, 35};
    // The second credit starts at column 16, so 50 characters end exactly at 65. The title has
    // room for 48, as its blank and closing frame character then take columns 64 and 65.
    for (int i = 0; i < 4; ++i) EXPECT_LE(std::string(kAboutCredits[i]).size(), room[i]) << "credit " << i;
}

TEST_F(AboutTest, SummaryWithNoTablesOpen) {
    in().pause(100);
    in().key(27);
    G_SUMMARY();
    const int top = 6;  // 25 rows: rows 6 to 20
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(shownRow(top + n - 1, 4, 36), std::to_string(n) + "." + std::string(31, ' ')) << "slot " << n;
    for (int r = top; r <= top + 14; ++r) EXPECT_EQ(shownRow(r, 38, 69), std::string(32, ' ')) << "row " << r;
    EXPECT_NE(shownRow(top - 2, 4, 71).find(" Environment Summary "), std::string::npos);
    EXPECT_NE(shownRow(top + 16, 4, 71).find("DATABASE FILES"), std::string::npos);
    EXPECT_EQ(SAVESCREEN(), before_);
}

TEST_F(AboutTest, SummaryShowsTheHighlightedSlotsIndexFiles) {
    WINFILENAM(2, "/DATA/CUSTOMER.DBF");
    WININDEXFI(2, {"/DATA/CUSTNAME.NTX", "/DATA/CUSTZIP.NTX", "/DATA/CUSTID.NTX"});
    WINFILENAM(3, "/DATA/ORDERS.DBF");
    // The highlight starts on slot 1, so one key is enough.
    in().key(24);  // to slot 2
    in().pause(100);
    in().key(27);
    G_SUMMARY();
    const int top = 6;
    EXPECT_EQ(shownRow(top + 1, 4, 36), "2. /DATA/CUSTOMER.DBF            ");
    // The index list starts at the top row whichever slot is highlighted.
    EXPECT_EQ(shownRow(top, 38, 69), "1. /DATA/CUSTNAME.NTX           ");
    EXPECT_EQ(shownRow(top + 1, 38, 58), "2. /DATA/CUSTZIP.NTX ");
    EXPECT_EQ(shownRow(top + 2, 38, 57), "3. /DATA/CUSTID.NTX ");
    EXPECT_EQ(shownRow(top + 3, 38, 69), std::string(32, ' '));

    // The new call starts on slot 1 again, hence two keys. They pass slot 2, whose three index
    // names must not stay behind.
    in().key(24);
    in().key(24);  // slot 3 has no index: the column is empty again
    in().pause(100);
    in().key(27);
    G_SUMMARY();
    EXPECT_EQ(shownRow(top, 38, 69), std::string(32, ' '));
}

TEST_F(AboutTest, SummaryFollowsTheScreenHeight) {
    SETMODE(50);
    // SetUp painted only 25 rows, so the taller screen gets its own background; before_ is of the
    // old size and is not compared here.
    videoScreen().fill(0, 0, 49, 79, '.', 0x07);
    in().pause(100);
    in().key(27);
    G_SUMMARY();
    // Integer division gives 24 - 6 = 18, and slot 9 is eight rows further down.
    EXPECT_EQ(shownRow(18, 4, 6), "1. ");  // MAXROW() 49: 49 / 2 - 6
    EXPECT_EQ(shownRow(26, 4, 6), "9. ");
}

TEST(Skipper, StepsTheNumberInTheUserSlot) {
    QelViewit view(5, 5, 9, 20);
    int low = 1, high = 5;
    // The limits are inclusive. SKIPPER stops at the last number that passes and returns the
    // signed steps made: from 3 by 5 it reaches 5 and returns 2, from 3 by -9 it reaches 1 and
    // returns -2.
    view.WhileBlock = [&] { return view.UserSlot.n >= low && view.UserSlot.n <= high; };
    const struct {
        int from, n, moved, to;
    } cases[] = {
        {3, 0, 0, 3}, {3, 1, 1, 4}, {3, 5, 2, 5}, {3, -1, -1, 2}, {3, -9, -2, 1}, {5, 1, 0, 5}, {1, -1, 0, 1},
    };
    for (const auto& c : cases) {
        // SKIPPER leaves the slot at the number it reached, so each case sets its own start.
        view.UserSlot = Value::num(c.from);
        EXPECT_EQ(SKIPPER(view, c.n), c.moved) << c.from << " by " << c.n;
        EXPECT_EQ(view.UserSlot.n, c.to) << c.from << " by " << c.n;
    }
}

TEST(AboutCommands, RegisteredUnderTheirIdentifiers) {
    // Records left by an earlier test could satisfy the lookups below; the closing call keeps
    // these from reaching a later one.
    clearCommands();
    registerAboutCommands();
    EXPECT_NE(findCommand(1101), nullptr);
    EXPECT_NE(findCommand(1117), nullptr);
    clearCommands();
}

}  // namespace
}  // namespace dovrel
