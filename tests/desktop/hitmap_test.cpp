// The desktop's window drawing and the mouse hit map over real tables: two
// windows open, active and inactive frames, the stacking order, the frame
// pulled up to fit, switching windows, and where clicks go.
#include <gtest/gtest.h>

#include "desktop/desktop.h"
#include "desktop/wintable.h"
#include "menu/appmenu.h"
#include "menu/qelbar.h"
#include "platform/console/backend.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/table/selectedarea.h"
#include "screen/box.h"
#include "screen/qelmouse.h"
#include "shell/about.h"
#include "shell/eventloop.h"
#include "support/scenario.h"
#include "support/screenread.h"
#include "support/testenv.h"
#include "ui/params.h"
#include "ui/registry.h"
#include "ui/utils.h"
#include "views/qelviewit.h"

namespace dovrel {
namespace {

// A view that records the highlight moves a click asks for.
class MoveSpy : public QelViewit {
public:
    MoveSpy(int t, int l, int b, int r) : QelViewit(t, l, b, r) {}
    std::vector<std::string> moves;
    QelViewit& Up(int n) override {
        moves.push_back("Up" + std::to_string(n));
        return *this;
    }
    QelViewit& Down(int n) override {
        moves.push_back("Down" + std::to_string(n));
        return *this;
    }
};

class DesktopTest : public test::Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        openWindow(1, "alpha.dbf");
        openWindow(2, "beta.dbf");
        CURRENT_WI(1);
        DBSELECTAR(1);
        WINDOW_ACT(true);
    }

    // A table in work area n shown by a window at the slot's normal frame.
    void openWindow(int n, const std::string& name) {
        const std::string path = (dir_ / name).string();
        ASSERT_TRUE(DBCREATE(path, std::vector<FieldSpec>{{"NAME", 'C', 10, 0}}));
        DBSELECTAR(n);
        ASSERT_TRUE(DBUSEAREA(false, "", path));
        for (int i = 0; i < 3; ++i) DBAPPEND();
        WINFILENAM(n, name);
        auto view = std::make_shared<MoveSpy>(WINTOP(n) + 4, WINLEFT(n) + 1, WINBOTTOM(n) - 1, WINRIGHT(n) - 1);
        std::string title = FILEBASE(name, ".DBF");
        view->UserSlot = Value::array({Value::blockOf(blockOf([title] { return Value::chr(title); }))});
        view->StandardColor = WINCOLOR(n);
        WINOBJ(n, view);
    }
    test::TempDir dir_;
};

TEST_F(DesktopTest, RepaintDrawsEveryWindowAndKeepsTheCurrentOnTop) {
    SHOWDESKTO();
    EXPECT_EQ(CURRENT_WI(), 1);
    EXPECT_EQ(WIN_STACK(), (std::vector<int>{2, 1}));
    EXPECT_EQ(SELECT(), 1);
    // Window 1 active: double top and bottom, with its title. Window 2
    // inactive: single lines where window 1 does not cover it.
    EXPECT_EQ(test::picture(3, 1, 4, 76), R"(
┌ BETA.DBF  < Window  2 > ─────────────────────────────────────────────┐▒▒▒▒
│╒ ALPHA.DBF  < Window  1 > ══════════════════════════════════════════════╕▒
)");
    EXPECT_EQ(test::ch(20, 75), 0xBE);
    // The desktop around them.
    EXPECT_EQ(test::ch(22, 40), 0xB1);
}

TEST_F(DesktopTest, GotoWindowSwitchesOnlyToOpenSlots) {
    SHOWDESKTO();
    GOTOWIN(5);  // free slot: nothing changes
    EXPECT_EQ(CURRENT_WI(), 1);
    GOTOWIN(2);
    EXPECT_EQ(CURRENT_WI(), 2);
    EXPECT_EQ(SELECT(), 2);
    EXPECT_EQ(WIN_STACK().back(), 2);
    EXPECT_EQ(test::ch(3, 1), 0xD5);   // now active
    EXPECT_EQ(test::ch(20, 2), 0xC0);  // window 1 drawn inactive, below window 2
    EXPECT_EQ(test::ch(20, 75), 0xD9);
}

TEST_F(DesktopTest, FrameBelowTheDesktopIsPulledUp) {
    // Data 18..26: frame 14..27, height 13. Bottom becomes 23, top 24 - 13.
    QelViewit view(18, 10, 26, 60);
    view.UserSlot = Value::array({Value::blockOf(blockOf([] { return Value::chr("T"); }))});
    WINDOWFRAM(view);
    EXPECT_EQ(view.TopRow, 11 + 4);
    EXPECT_EQ(view.BottomRow, 22);
    EXPECT_EQ(test::ch(11, 9), 0xD5);
    EXPECT_EQ(test::ch(23, 9), 0xD4);
    // Bottom on the last desktop row: no shadow below it.
    EXPECT_NE(videoScreen().at(24, 20).attr, 0x08);

    QelViewit wide(8, 50, 15, 85);  // frame right beyond the screen
    wide.UserSlot = view.UserSlot;
    WINDOWFRAM(wide);
    EXPECT_EQ(wide.RightColumn, 78);
    EXPECT_EQ(test::ch(4, 79), 0xB8);
}

TEST_F(DesktopTest, InactiveWindowOfAnEmptyAreaIsNotDrawn) {
    SHOWDESKTO();
    DBSELECTAR(2);
    DBCLOSEARE();
    const std::string before = SAVESCREEN();
    DEHIGHLIGH(2);
    EXPECT_EQ(SAVESCREEN(), before);
}

// Puts a click into the mouse object the way the loop sees it.
void clickAt(HeadlessSession& s, int row, int col, int button) {
    s.backend().click(row, col, button);
    MOUSESYS().Update();
}

TEST_F(DesktopTest, MouseHitMapOfTheCurrentWindow) {
    SHOWDESKTO();
    // Window 1: frame 4..20 x 2..75, data area 8..19 x 3..74.
    struct Case {
        int row, col, button, id;
    };
    // clang-format off
    const Case cases[] = {
        {12, 40, 2, 0},                                         // right button alone
        {5, 69, 1, kCmdUp},         {5, 71, 1, kCmdUp},         // status tag arrows
        {5, 72, 1, kCmdDown},       {5, 74, 1, kCmdDown},
        {7, 3, 1, kCmdLeft},        {7, 4, 1, kCmdLeft},        // pan markers
        {7, 73, 1, kCmdRight},      {7, 74, 1, kCmdRight},
        {4, 2, 1, kCmdMoveResize},  {4, 75, 1, kCmdMoveResize}, // top frame row
        {20, 2, 1, kCmdMoveResize}, {20, 75, 1, kCmdMoveResize}, // bottom corners
        {12, 40, 3, kCmdZoom},      {20, 40, 3, kCmdZoom},      // both buttons in the frame
        {20, 40, 1, 0},             {23, 40, 1, 0},             // bottom edge, outside
    };
    // clang-format on
    auto* spy = static_cast<MoveSpy*>(WINOBJ(1).get());
    for (const Case& c : cases) {
        clickAt(*session_, c.row, c.col, c.button);
        EXPECT_EQ(MOUSEEVENT(), c.id) << c.row << "," << c.col << " button " << c.button;
        EXPECT_EQ(CURRENT_WI(), 1) << c.row << "," << c.col;
    }
    EXPECT_TRUE(spy->moves.empty());

    // A left click in the data area moves the highlight to the clicked row.
    clickAt(*session_, 12, 40, 1);
    EXPECT_EQ(MOUSEEVENT(), 0);
    spy->CurrentRow = 15;
    clickAt(*session_, 10, 40, 1);
    EXPECT_EQ(MOUSEEVENT(), 0);
    EXPECT_EQ(spy->moves, (std::vector<std::string>{"Down4", "Up5"}));

    WINDOW_ACT(false);
    clickAt(*session_, 5, 70, 1);
    EXPECT_EQ(MOUSEEVENT(), 0);
}

TEST_F(DesktopTest, ClickOnAnotherWindowMakesItCurrentTheTopOneWinning) {
    SHOWDESKTO();
    // Window 2's frame (3..16 x 1..72) outside window 1: window 2 current.
    clickAt(*session_, 3, 10, 1);
    EXPECT_EQ(MOUSEEVENT(), 0);
    EXPECT_EQ(CURRENT_WI(), 2);
    EXPECT_EQ(SELECT(), 2);
    EXPECT_EQ(WIN_STACK().back(), 2);
    // Inside both frames: window 2 is on top, so it stays current.
    clickAt(*session_, 16, 40, 1);
    EXPECT_EQ(MOUSEEVENT(), 0);
    EXPECT_EQ(CURRENT_WI(), 2);
    // Only window 1's frame: back to window 1.
    clickAt(*session_, 18, 50, 1);
    EXPECT_EQ(MOUSEEVENT(), 0);
    EXPECT_EQ(CURRENT_WI(), 1);
    EXPECT_EQ(WIN_STACK(), (std::vector<int>{2, 1}));
    // Outside every window nothing changes.
    clickAt(*session_, 23, 79, 1);
    EXPECT_EQ(MOUSEEVENT(), 0);
    EXPECT_EQ(CURRENT_WI(), 1);
}

TEST_F(DesktopTest, ReopeningAfterACloseRebuildsInNumberOrder) {
    std::vector<int> built;
    registerOpenWindow([&] {
        built.push_back(CURRENT_WI());
        HIGHLIGHTW(CURRENT_WI());
    });
    openWindow(3, "gamma.dbf");
    SHOWDESKTO();
    // Area 1 selected and open: 2, 3, ..., 9, then 1, which ends current.
    DBSELECTAR(1);
    OPENDESKTO();
    EXPECT_EQ(built, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(CURRENT_WI(), 1);
    EXPECT_EQ(WIN_STACK(), (std::vector<int>{2, 3, 1}));
    // Window 1 closed: 2 and 3 rebuilt, the highest ends current.
    DBSELECTAR(1);
    DBCLOSEARE();
    built.clear();
    OPENDESKTO();
    EXPECT_EQ(built, (std::vector<int>{2, 3}));
    EXPECT_EQ(CURRENT_WI(), 3);
    clearCommands();
}

TEST_F(DesktopTest, AltF2ShowsTheEnvironmentSummaryWithTheBarGreyed) {
    clearCommands();
    registerAboutCommands();
    std::string slot1, slot2;
    bool greyed = false;
    const int ticker = addWaitTicker([&] {
        slot1 = test::cells(6, 4, 15);
        slot2 = test::cells(7, 4, 14);
        greyed = true;
        for (const QelPrompt& p : MENUSYS().prompts) greyed = greyed && !p.active;
    });
    session_->backend().pause(100);
    session_->backend().key(kKeyEsc);
    EVENTPROCE(KEYBOARDEV(kKeyAltF2));
    removeWaitTicker(ticker);
    clearCommands();
    EXPECT_EQ(slot1, "1. alpha.dbf");
    EXPECT_EQ(slot2, "2. beta.dbf");
    EXPECT_TRUE(greyed);
    for (const QelPrompt& p : MENUSYS().prompts) EXPECT_TRUE(p.active);
    EXPECT_TRUE(WINDOW_ACT());
}

}  // namespace
}  // namespace dovrel
