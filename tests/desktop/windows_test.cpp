// Table windows on the headless screen, driven through the command
// dispatcher as the main loop drives them: the Open dialog and its notices,
// nine windows cascading and a tenth replacing the current one, closing and
// the rebuilt order, cycling, zoom, moving and resizing by keys and mouse,
// clicks that switch windows, panning, and a table held by another process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "desktop/dataopen.h"
#include "desktop/desktop.h"
#include "desktop/winnav.h"
#include "desktop/wintable.h"
#include "locking/locking.h"
#include "menu/appmenu.h"
#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "screen/box.h"
#include "screen/qelmouse.h"
#include "shell/eventloop.h"
#include "shell/modules.h"
#include "support/scenario.h"
#include "support/screenread.h"
#include "support/testenv.h"
#include "support/waitsnap.h"
#include "ui/display.h"
#include "ui/errorsys.h"
#include "ui/params.h"
#include "ui/registry.h"
#include "views/dviewdbf.h"

namespace fs = std::filesystem;

namespace dovrel {
namespace {

constexpr unsigned kShift = kFlagLeftShift;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class WindowsTest : public test::Scenario {
protected:
    void SetUp() override {
        oldCwd_ = fs::current_path();
        fs::current_path(dir_.path());
        Scenario::SetUp();
        registerAllCommands();
        installExpressionServices();
        prevBlock_ = ERRORBLOCK([](ErrorObject& e) { return DEFERROR(e); });
        SHOWBACKGR();
        snaps_ = std::make_unique<test::WaitSnapshots>();
    }
    void TearDown() override {
        snaps_.reset();
        Scenario::TearDown();
        ERRORBLOCK(prevBlock_);
        fs::current_path(oldCwd_);
    }

    HeadlessBackend& h() { return session_->backend(); }

    // A table of NAME C(10) and QTY N(4) holding the given names.
    void table(const std::string& file, const std::vector<std::string>& names) {
        ASSERT_TRUE(DBCREATE(file, std::vector<FieldSpec>{{"NAME", 'C', 10, 0}, {"QTY", 'N', 4, 0}}));
        const int keep = SELECT();
        DBSELECTAR(200);
        ASSERT_TRUE(DBUSEAREA(false, "", file, "TMPMAKE", false, false));
        int q = 1;
        for (const auto& n : names) {
            DBAPPEND();
            FIELDPUT(1, Value::chr(n));
            FIELDPUT(2, Value::num(q++));
        }
        DBCLOSEARE();
        DBSELECTAR(keep);
    }
    // The Open command with its dialog answered: the window number typed
    // (or the default taken), the file name and Enter.
    void open(const std::string& name, std::optional<int> slot = std::nullopt) {
        h().pause(5);  // the dialog waits for its first key
        if (slot)
            h().key('0' + *slot);
        else
            h().key(kKeyEnter);
        h().keys(name);
        h().key(kKeyEnter);
        EVENTPROCE(kCmdOpenTable);
        EXPECT_EQ(h().pending(), 0u) << "the dialog left keys unread";
    }
    // The main loop's read of a click, then the hit map and the dispatch.
    void clickThrough() {
        QelMouse& m = MOUSESYS();
        m.MouseRead();
        EVENTPROCE(MOUSEEVENT());
    }
    static FrameRect frameOf(int n) { return frameOfView(*WINOBJ(n)); }

    test::TempDir dir_;
    fs::path oldCwd_;
    std::unique_ptr<test::WaitSnapshots> snaps_;
    ErrorBlock prevBlock_;
};

void expectFrame(const FrameRect& f, int top, int left, int bottom, int right, const std::string& what) {
    EXPECT_EQ(f.top, top) << what;
    EXPECT_EQ(f.left, left) << what;
    EXPECT_EQ(f.bottom, bottom) << what;
    EXPECT_EQ(f.right, right) << what;
}

TEST_F(WindowsTest, OpenShowsTheTableInTheFirstFreeWindow) {
    table("alpha.dbf", {"Adams", "Zed", "Miller"});
    open("alpha");  // ".DBF" is tried when the plain name does not exist
    ASSERT_TRUE(WINDOW_ACT());
    EXPECT_EQ(CURRENT_WI(), 1);
    EXPECT_EQ(SELECT(), 1);
    EXPECT_EQ(WINFILENAM(1), "ALPHA");
    EXPECT_EQ(WINVIEWSTR(1), (std::vector<ViewField>{{"NAME", 'C', 10, 0}, {"QTY", 'N', 4, 0}}));
    EXPECT_EQ(WINVIEWFIE(1), (std::vector<std::string>{"NAME        C   10    0", "QTY         N    4    0"}));
    // The dialog as it waited: the default window number and file text.
    const std::string dialog = snaps_->with("Open Database Window #");
    ASSERT_FALSE(dialog.empty());
    EXPECT_NE(test::WaitSnapshots::row(dialog, 20).find("Open Database Window # 1"), std::string::npos);
    EXPECT_NE(test::WaitSnapshots::row(dialog, 21).find("File: *.DBF"), std::string::npos);
    // Window 1 active at its first frame, with the title and the browse.
    expectFrame(frameOf(1), 4, 2, 20, 75, "window 1");
    EXPECT_EQ(test::picture(4, 2, 8, 75), R"(
╒ ALPHA.DBF  < Window  1 > ══════════════════════════════════════════════╕
│Record:1/3                                                          ↑↓  │
│NAME       QTY                                                          │
│══════════╤═════════════════════════════════════════════════════════════│
│Adams     │   1                                                         │
)");
    EXPECT_EQ(videoScreen().at(4, 2).attr, colorPairToAttr("W+/B"));
    // The bottom strip the dialog used is given back.
    EXPECT_EQ(test::ch(22, 10), 0xB1);
}

// A name typed at once after F goes past the window number, which keeps
// its default; a digit first still chooses the window.
TEST_F(WindowsTest, ANameTypedAtOnceSkipsTheWindowNumber) {
    table("alpha.dbf", {"a"});
    table("beta.dbf", {"b"});
    table("gamma.dbf", {"c"});
    struct Case {
        const char* typed;
        const char* file;
        int window;
    };
    const Case cases[] = {
        {"alpha", "ALPHA", 1},  // the default: the first free window
        {"3beta", "BETA", 3},
        {"gamma.dbf", "GAMMA.DBF", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        h().pause(5);
        h().keys(c.typed);
        h().key(kKeyEnter);
        EVENTPROCE(kCmdOpenTable);
        EXPECT_EQ(h().pending(), 0u);
        EXPECT_EQ(CURRENT_WI(), c.window);
        EXPECT_EQ(WINFILENAM(c.window), c.file);
    }
}

TEST_F(WindowsTest, DialogNoticesChangeNothing) {
    table("alpha.dbf", {"a"});
    std::ofstream("bad.dbf", std::ios::binary) << "\x03garbage that is no table header";
    std::ofstream("empty.dbf", std::ios::binary).close();
    fs::create_directory("folder");
    fs::create_directory("folder.dbf");
    open("alpha.dbf");
    ASSERT_EQ(CURRENT_WI(), 1);
    const auto stackBefore = WIN_STACK();

    struct Case {
        const char* name;       // what is typed
        const char* notice;     // what the user is told ("" for nothing)
        std::vector<int> more;  // keys after the dialog's own
    };
    const Case cases[] = {
        {"nosuch", kFileNotFound, {' '}},
        {"alpha.dbf", kAlreadyOpen, {' '}},
        {"bad.dbf", "Unable to Open File", {' '}},
        // the reason on its own line: a file of no bytes, a directory
        {"empty.dbf", "file is 0 bytes long", {' '}},
        {"folder", kIsDirectory, {' '}},
        {"folder.dbf", kIsDirectory, {' '}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snaps_->clear();
        h().key(kKeyEnter);
        h().keys(c.name);
        h().key(kKeyEnter);
        h().pause(5);  // the notice waits
        for (int k : c.more) h().key(k);
        EVENTPROCE(kCmdOpenTable);
        EXPECT_EQ(h().pending(), 0u);
        EXPECT_TRUE(snaps_->seen(c.notice));
        EXPECT_TRUE(WINDOW_ACT());
        EXPECT_EQ(CURRENT_WI(), 1);
        EXPECT_EQ(WINFILENAM(1), "ALPHA.DBF");
        EXPECT_TRUE(WINFILENAM(2).empty());
        EXPECT_TRUE(ALIAS(2).empty());
        EXPECT_EQ(WIN_STACK(), stackBefore);
        EXPECT_EQ(test::ch(4, 2), 0xD5) << "window 1 is drawn active again";
        EXPECT_EQ(test::ch(23, 30), 0xB1) << "the dialog's strip is given back";
    }
    // Esc leaves the form: nothing is asked and nothing changes.
    h().key(kKeyEsc);
    EVENTPROCE(kCmdOpenTable);
    EXPECT_EQ(CURRENT_WI(), 1);
    EXPECT_TRUE(ALIAS(2).empty());
    // A window number of 0 is no window.
    h().key('0');
    h().keys("alpha");
    h().key(kKeyEnter);
    EVENTPROCE(kCmdOpenTable);
    EXPECT_TRUE(ALIAS(2).empty());
}

TEST_F(WindowsTest, DamagedTableReplacingTheCurrentWindowRebuildsTheOthers) {
    table("alpha.dbf", {"a"});
    table("beta.dbf", {"b"});
    std::ofstream("bad.dbf", std::ios::binary) << "\x03garbage that is no table header";
    open("alpha.dbf");
    open("beta.dbf");
    ASSERT_EQ(CURRENT_WI(), 2);
    h().key('2');
    h().keys("bad.dbf");
    h().key(kKeyEnter);
    h().key(' ');  // the popup
    EVENTPROCE(kCmdOpenTable);
    EXPECT_TRUE(snaps_->seen("Unable to Open File"));
    EXPECT_TRUE(WINFILENAM(2).empty());
    EXPECT_TRUE(ALIAS(2).empty());
    EXPECT_TRUE(WINDOW_ACT());
    EXPECT_EQ(CURRENT_WI(), 1);
    EXPECT_EQ(SELECT(), 1);
    // Window 2's frame is gone from the screen; window 1 is active.
    EXPECT_EQ(test::ch(3, 1), 0xB1);
    EXPECT_EQ(test::ch(4, 2), 0xD5);
}

TEST_F(WindowsTest, PatternOpensThePicker) {
    table("alpha.dbf", {"a"});
    // "al*" lists alpha.dbf; End and Enter choose the last entry.
    h().key(kKeyEnter);
    h().keys("al*");
    h().key(kKeyEnter);
    h().pause(5);  // the picker waits
    h().key(kKeyEnd);
    h().key(kKeyEnter);
    EVENTPROCE(kCmdOpenTable);
    EXPECT_TRUE(snaps_->seen("Select a File"));
    EXPECT_EQ(WINFILENAM(1), "ALPHA.DBF");
    EXPECT_TRUE(WINDOW_ACT());
    // Esc in the picker: nothing is said and nothing opens.
    snaps_->clear();
    h().key(kKeyEnter);
    h().keys("be*.dbf");  // matches nothing but the directories
    h().key(kKeyEnter);
    h().key(kKeyEsc);
    EVENTPROCE(kCmdOpenTable);
    EXPECT_FALSE(snaps_->seen(kFileNotFound));
    EXPECT_TRUE(ALIAS(2).empty());
}

TEST_F(WindowsTest, NineWindowsCascadeAndATenthReplacesTheCurrent) {
    for (int n = 1; n <= 10; ++n) table("t" + std::to_string(n) + ".dbf", {"rec"});
    for (int n = 1; n <= 9; ++n) open("t" + std::to_string(n) + ".dbf");
    const FrameRect first[] = {{4, 2, 20, 75}, {3, 1, 16, 72}, {4, 2, 17, 73}, {5, 3, 18, 74}, {6, 4, 19, 75},
                               {7, 5, 20, 76}, {8, 6, 21, 77}, {9, 7, 22, 78}, {10, 8, 23, 79}};
    for (int n = 1; n <= 9; ++n) {
        const std::string what = "window " + std::to_string(n);
        expectFrame(frameOf(n), first[n - 1].top, first[n - 1].left, first[n - 1].bottom, first[n - 1].right,
                    what);
        EXPECT_EQ(colorSpecAttr(WINOBJ(n)->StandardColor, 0, 0), colorSpecAttr(defaultWindowColour(n), 0, 0))
            << what;
        EXPECT_EQ(WINFILENAM(n), "T" + std::to_string(n) + ".DBF") << what;
    }
    EXPECT_EQ(CURRENT_WI(), 9);
    EXPECT_EQ(WIN_STACK(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Window 9 active on top (its bottom is the last desktop row: no shadow),
    // window 8 inactive below it.
    EXPECT_EQ(test::picture(9, 7, 10, 79), R"(
┌ T8.DBF  < Window  8 > ───────────────────────────────────────────────┐▒
│╒ T9.DBF  < Window  9 > ═══════════════════════════════════════════════╕
)");
    EXPECT_EQ(test::ch(23, 79), 0xBE);
    EXPECT_EQ(videoScreen().at(10, 8).attr, colorPairToAttr("R/W"));

    // All nine used: the default number is the current window's, and
    // accepting it replaces that window's table.
    snaps_->clear();
    open("t10.dbf");
    EXPECT_NE(test::WaitSnapshots::row(snaps_->with("Open Database Window #"), 20).find("Window # 9"),
              std::string::npos);
    EXPECT_EQ(WINFILENAM(9), "T10.DBF");
    EXPECT_EQ(ALIAS(9), "T10");
    EXPECT_EQ(SELECT("T9"), 0);
    EXPECT_EQ(CURRENT_WI(), 9);
    expectFrame(frameOf(9), 10, 8, 23, 79, "window 9 keeps its frame");
    EXPECT_EQ(test::cells(10, 9, 24), " T10.DBF  < Wind");
}

TEST_F(WindowsTest, ClosingRebuildsTheOthersInNumberOrder) {
    for (int n = 1; n <= 4; ++n) table("t" + std::to_string(n) + ".dbf", {"rec"});
    for (int n = 1; n <= 4; ++n) open("t" + std::to_string(n) + ".dbf");
    ASSERT_EQ(CURRENT_WI(), 4);
    // Closing 4: 2, 3, then 1 are rebuilt; 1 ends current.
    EVENTPROCE(kCmdCloseTable);
    EXPECT_EQ(WIN_STACK(), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(CURRENT_WI(), 1);
    EXPECT_EQ(SELECT(), 1);
    EXPECT_TRUE(WINFILENAM(4).empty());
    EXPECT_EQ(WININDEXFI(4), std::vector<std::string>{""});
    EXPECT_EQ(test::ch(4, 2), 0xD5);
    // Closing 1: the highest open window ends current.
    EVENTPROCE(kCmdCloseTable);
    EXPECT_EQ(WIN_STACK(), (std::vector<int>{2, 3}));
    EXPECT_EQ(CURRENT_WI(), 3);
    EXPECT_TRUE(WINDOW_ACT());
    EVENTPROCE(kCmdCloseTable);
    EVENTPROCE(kCmdCloseTable);
    // The last one closed: the empty desktop, no active window.
    EXPECT_FALSE(WINDOW_ACT());
    EXPECT_EQ(test::ch(4, 2), 0xB1);
    EXPECT_EQ(test::ch(10, 40), 0xB1);
    // Commands of open windows do nothing now.
    EVENTPROCE(kCmdNextWindow);
    EVENTPROCE(kCmdZoom);
    EXPECT_FALSE(WINDOW_ACT());
}

TEST_F(WindowsTest, CyclingFollowsWindowNumbers) {
    for (const char* t : {"a.dbf", "b.dbf", "c.dbf"}) table(t, {"x"});
    open("a.dbf");
    open("b.dbf", 3);
    open("c.dbf", 5);
    ASSERT_EQ(CURRENT_WI(), 5);
    const struct {
        int cmd;
        int expect;
    } steps[] = {{kCmdNextWindow, 1},  {kCmdNextWindow, 3},  {kCmdPrevWindow, 1}, {kCmdPrevWindow, 5},
                 {kKeyAltDigit(3), 3}, {kKeyAltDigit(4), 3}, {kKeyAltDigit(1), 1}};
    for (const auto& s : steps) {
        EVENTPROCE(s.cmd);
        EXPECT_EQ(CURRENT_WI(), s.expect) << "command " << s.cmd;
        EXPECT_EQ(SELECT(), s.expect);
        EXPECT_EQ(WIN_STACK().back(), s.expect);
    }
    // With one table the window stays current and is redrawn.
    EVENTPROCE(kCmdCloseTable);
    EVENTPROCE(kCmdCloseTable);
    ASSERT_EQ(CURRENT_WI(), 3);
    videoScreen().putChar(10, 30, '#');  // inside window 3's data area
    EVENTPROCE(kCmdNextWindow);
    EXPECT_EQ(CURRENT_WI(), 3);
    EXPECT_EQ(test::ch(4, 2), 0xD5);
    EXPECT_EQ(test::ch(10, 30), ' ');
}

TEST_F(WindowsTest, ZoomSurvivesTabAwayAndBack) {
    table("a.dbf", {"x"});
    table("b.dbf", {"y"});
    open("a.dbf");
    open("b.dbf");
    EVENTPROCE(kCmdZoom);
    EXPECT_TRUE(ZOOMISFULL());
    expectFrame(frameOf(2), 2, 0, 23, 79, "zoomed");
    expectFrame({WINTOP(2), WINLEFT(2), WINBOTTOM(2), WINRIGHT(2)}, 3, 1, 16, 72, "normal frame kept");
    EXPECT_EQ(test::ch(2, 0), 0xD5);
    EXPECT_EQ(test::ch(23, 79), 0xBE);
    EVENTPROCE(kCmdNextWindow);
    EXPECT_EQ(CURRENT_WI(), 1);
    EXPECT_FALSE(ZOOMISFULL());
    EVENTPROCE(kCmdNextWindow);
    EXPECT_EQ(CURRENT_WI(), 2);
    EXPECT_TRUE(ZOOMISFULL());
    expectFrame(frameOf(2), 2, 0, 23, 79, "still zoomed");
    // Zoom again: back to the normal frame, the whole desktop repainted.
    EVENTPROCE(kCmdZoom);
    EXPECT_FALSE(ZOOMISFULL());
    expectFrame(frameOf(2), 3, 1, 16, 72, "unzoomed");
    EXPECT_EQ(test::ch(2, 0), 0xB1);
    EXPECT_EQ(test::ch(3, 1), 0xD5);
}

TEST_F(WindowsTest, KeyboardMoveAndResizeKeepTheirLimits) {
    table("a.dbf", {"x"});
    open("a.dbf");
    struct Case {
        const char* what;
        int key;
        unsigned flags;
        int times;
        FrameRect expect;  // from window 1's first frame 4, 2, 20, 75
    };
    const Case cases[] = {
        {"Shift-Left stops at width 21", kKeyLeft, kShift, 80, {4, 2, 20, 23}},
        {"Shift-Up stops at height 6", kKeyUp, kShift, 30, {4, 2, 10, 75}},
        {"Shift-Down stops at the last desktop row", kKeyDown, kShift, 30, {4, 2, 23, 75}},
        {"Shift-Right stops at the last column", kKeyRight, kShift, 30, {4, 2, 20, 79}},
        {"Shift with 4 narrows", '4', kShift, 3, {4, 2, 20, 72}},
        {"Up stops at row 2", kKeyUp, 0, 10, {2, 2, 18, 75}},
        {"Down stops at the last desktop row", kKeyDown, 0, 10, {7, 2, 23, 75}},
        {"Left stops at column 0", kKeyLeft, 0, 10, {4, 0, 20, 73}},
        {"Right stops at the last column", kKeyRight, 0, 10, {4, 6, 20, 79}},
        {"other keys do nothing", 'x', 0, 3, {4, 2, 20, 75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WINTOP(1, 4), WINLEFT(1, 2), WINBOTTOM(1, 20), WINRIGHT(1, 75);
        auto v = WINOBJ(1);
        v->TopRow = 8, v->LeftColumn = 3, v->BottomRow = 19, v->RightColumn = 74;
        h().pause(5);
        for (int i = 0; i < c.times; ++i) h().key(c.key, c.flags);
        h().key(kKeyEnter, 0);
        snaps_->clear();
        EVENTPROCE(kCmdMoveResize);
        EXPECT_EQ(h().pending(), 0u);
        expectFrame(frameOf(1), c.expect.top, c.expect.left, c.expect.bottom, c.expect.right, "view");
        expectFrame({WINTOP(1), WINLEFT(1), WINBOTTOM(1), WINRIGHT(1)}, c.expect.top, c.expect.left,
                    c.expect.bottom, c.expect.right, "normal frame");
        // The prompt stood on row 1 while the keys were read; the bar is back.
        const std::string shot = snaps_->with("Resize:  Shift ");
        EXPECT_NE(test::WaitSnapshots::row(shot, 1).find(" Move:  \x1B\x18\x19\x1A"), std::string::npos);
        EXPECT_NE(h().rowText(1).find("File"), std::string::npos);
        // The window is repainted active at the result.
        EXPECT_EQ(test::ch(c.expect.top, c.expect.left), 0xD5);
    }
    // Esc ends too and keeps the change.
    h().key(kKeyUp, 0);
    h().key(kKeyEsc, 0);
    EVENTPROCE(kCmdMoveResize);
    EXPECT_EQ(WINTOP(1), 3);
}

TEST_F(WindowsTest, MouseDragsTheTopRowAndTheCorners) {
    table("a.dbf", {"x"});
    open("a.dbf");
    // Each drag starts with a press that the hit map turns into the move
    // command; the positions come one by one while the button is held.
    auto drag = [&](int row, int col, const std::vector<std::pair<int, int>>& path) {
        h().mouse(row, col, kMouseLeft);
        for (auto [r, c] : path) {
            h().pause(200);
            h().mouse(r, c, kMouseLeft);
        }
        h().pause(200);
        h().mouse(path.back().first, path.back().second, 0);
        clickThrough();
        EXPECT_EQ(h().pending(), 0u);
    };
    // The bottom-right corner: the width stops changing at 30.
    drag(20, 75, {{20, 40}, {18, 32}, {18, 25}});
    expectFrame(frameOf(1), 4, 2, 18, 32, "corner");
    expectFrame({WINTOP(1), WINLEFT(1), WINBOTTOM(1), WINRIGHT(1)}, 4, 2, 18, 32, "normal frame");
    // The height stops at 6.
    drag(18, 32, {{12, 32}, {10, 32}, {9, 32}});
    expectFrame(frameOf(1), 4, 2, 10, 32, "corner up");
    // The top-left corner.
    drag(4, 2, {{3, 0}});
    expectFrame(frameOf(1), 3, 0, 10, 32, "top-left");
    // The top row moves the whole window, keeping where it was grabbed.
    drag(3, 10, {{12, 20}});
    expectFrame(frameOf(1), 12, 10, 19, 42, "moved");
    // Not past the last desktop row, nor above row 2.
    drag(12, 20, {{17, 20}});
    expectFrame(frameOf(1), 12, 10, 19, 42, "refused low");
    drag(12, 20, {{1, 20}});
    expectFrame(frameOf(1), 12, 10, 19, 42, "refused high");
    EXPECT_EQ(test::ch(12, 10), 0xD5);
    EXPECT_FALSE(ZOOMISFULL());
    // Input that ends with the button still held ends the drag where it is.
    h().mouse(12, 20, kMouseLeft);
    h().pause(200);
    h().mouse(13, 20, kMouseLeft);
    clickThrough();
    expectFrame(frameOf(1), 13, 10, 20, 42, "held at the end");
}

TEST_F(WindowsTest, ClicksSwitchWindowsZoomAndMoveTheHighlight) {
    table("a.dbf", {"one", "two", "three"});
    table("b.dbf", {"x"});
    open("a.dbf");
    open("b.dbf");
    ASSERT_EQ(CURRENT_WI(), 2);
    // A left click on window 1's frame where window 2 does not cover it.
    h().click(20, 40);
    clickThrough();
    EXPECT_EQ(CURRENT_WI(), 1);
    EXPECT_EQ(test::ch(4, 2), 0xD5);
    // A click on the third data row moves the highlight there.
    h().click(10, 20);
    clickThrough();
    EXPECT_EQ(WINOBJ(1)->CurrentRow, 10);
    EXPECT_EQ(RECNO(), 3u);
    // Both buttons inside the frame zoom it.
    h().click(12, 30, kMouseLeft | kMouseRight);
    clickThrough();
    EXPECT_TRUE(ZOOMISFULL());
    // A right click does nothing.
    h().click(12, 30, kMouseRight);
    clickThrough();
    EXPECT_TRUE(ZOOMISFULL());
    EXPECT_EQ(CURRENT_WI(), 1);
}

TEST_F(WindowsTest, PanningCommandsMoveTheBrowse) {
    std::vector<FieldSpec> wide;
    for (int i = 0; i < 6; ++i) wide.push_back({"F" + std::to_string(i), 'C', 20, 0});
    ASSERT_TRUE(DBCREATE("wide.dbf", wide));
    open("wide.dbf");
    auto v = std::dynamic_pointer_cast<dViewDBF>(WINOBJ(1));
    ASSERT_TRUE(v);
    EVENTPROCE(kCmdPanEnd);
    EXPECT_EQ(v->LeftPosition, 4);
    EXPECT_EQ(test::cells(7, 3, 4), "\x11\x11");
    EVENTPROCE(kCmdLeft);
    EXPECT_EQ(v->LeftPosition, 3);
    EVENTPROCE(kCmdRight);
    EXPECT_EQ(v->LeftPosition, 4);
    EVENTPROCE(kCmdPanHome);
    EXPECT_EQ(v->LeftPosition, 1);
    EXPECT_EQ(test::cells(7, 73, 74), "\x10\x10");
    // The browse keeps its start across a redraw, but a rebuilt window
    // starts again at the first field.
    EVENTPROCE(kCmdRight);
    EVENTPROCE(kCmdNextWindow);
    EXPECT_EQ(v->LeftPosition, 2);
    runOpenWindow();
    EXPECT_EQ(std::dynamic_pointer_cast<dViewDBF>(WINOBJ(1))->LeftPosition, 1);
}

TEST_F(WindowsTest, TableHeldExclusivelyByAnotherProcess) {
    table("shared.dbf", {"a", "b"});
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other user: holds the table exclusively until told to let go.
        DBSELECTAR(1);
        char c = DBUSEAREA(false, "", "shared.dbf", "", false, false) ? 'h' : 'x';
        if (write(toParent[1], &c, 1) != 1) _exit(2);
        if (read(toChild[0], &c, 1) != 1) _exit(2);
        DBCLOSEALL();
        c = 'r';
        if (write(toParent[1], &c, 1) != 1) _exit(2);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'h');

    // N gives up: the slot stays free.
    h().key(kKeyEnter);
    h().keys("shared.dbf");
    h().key(kKeyEnter);
    h().pause(5);  // the question waits
    h().key('N');
    EVENTPROCE(kCmdOpenTable);
    EXPECT_TRUE(snaps_->seen(kAskShared));
    EXPECT_TRUE(ALIAS(1).empty());
    EXPECT_TRUE(WINFILENAM(1).empty());
    EXPECT_FALSE(WINDOW_ACT());

    // Any other key retries; once the other process lets go, the next
    // attempt opens the table and no further question is asked. The keys
    // typed ahead after the name (the start-up's index keystrokes) wait
    // through the question and go on after the retried open.
    bool released = false;
    const int ticker = addWaitTicker([&] {
        if (released || h().pending() != 0) return;
        char go = 'g', ack = 0;
        ASSERT_EQ(write(toChild[1], &go, 1), 1);
        ASSERT_EQ(read(toParent[0], &ack, 1), 1);
        released = ack == 'r';
    });
    KEYBOARD(std::string("1shared.dbf\r") + "Ix.ntx\r");
    h().pause(5);
    h().key('Y');
    h().pause(3500);
    h().key(kKeyEsc);  // the second question, asked before the other user let go
    EVENTPROCE(kCmdOpenTable);
    removeWaitTicker(ticker);
    EXPECT_EQ(NEXTKEY(), 'I') << "the index keystrokes go on after the retried open";
    std::string rest;
    while (NEXTKEY() != 0) rest += static_cast<char>(INKEY());
    EXPECT_EQ(rest, "Ix.ntx\r");
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(released);
    EXPECT_EQ(WINFILENAM(1), "SHARED.DBF");
    EXPECT_EQ(ALIAS(1), "SHARED");
    EXPECT_TRUE(workArea(1)->shared());
    EXPECT_TRUE(WINDOW_ACT());
    EXPECT_EQ(test::cells(8, 3, 3), "a");
    close(toChild[0]), close(toChild[1]), close(toParent[0]), close(toParent[1]);
}

// Keys typed ahead of the Open dialog (as the start-up types the index
// keystrokes after the table's) wait while the table is opened: a notice
// waits for the user's own key, and the keys go on only when the table
// opened.
TEST_F(WindowsTest, KeysTypedAheadNeverAnswerTheOpenNotices) {
    table("alpha.dbf", {"a", "b"});
    // A table without its memo file opens read-only; the notice waits.
    {
        ASSERT_TRUE(DBCREATE("memo.dbf", std::vector<FieldSpec>{{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}}));
        fs::remove("memo.dbt");
    }
    const std::string before = slurp("memo.dbf");
    KEYBOARD(std::string("1memo.dbf\r") + "G");
    h().pause(5);
    h().key(' ');  // the user's answer to the notice
    EVENTPROCE(kCmdOpenTable);
    EXPECT_TRUE(snaps_->seen("Opened read-only"));
    EXPECT_TRUE(snaps_->seen("memo file"));
    EXPECT_EQ(WINFILENAM(1), "MEMO.DBF");
    EXPECT_EQ(NEXTKEY(), 'G') << "the key typed ahead goes on after the notice";
    clearTypeahead();
    EXPECT_TRUE(currentArea().readOnly());
    EXPECT_NE(test::cells(4, 3, 40).find("MEMO.DBF" + std::string(kReadOnlyTitle)), std::string::npos);
    // A missing table: the notice waits for the user's key, the keys typed
    // after the name are dropped.
    snaps_->clear();
    KEYBOARD(std::string("2nosuch\r") + "Ix.ntx\r");
    h().pause(5);
    h().key(' ');
    EVENTPROCE(kCmdOpenTable);
    EXPECT_TRUE(snaps_->seen(kFileNotFound));
    EXPECT_EQ(h().pending(), 0u);
    EXPECT_EQ(NEXTKEY(), 0);
    EXPECT_EQ(slurp("memo.dbf"), before);
}

// The file system each open table lies on is named in the environment
// summary; a table on a network share mounted with an option that defeats
// locking is told of, with the option and its risk, once for that mount.
// (The share is the test switch standing in for NFS; the memory file
// system is a real one.)
TEST_F(WindowsTest, TheFileSystemIsNamedAndARiskyMountToldOnce) {
    test::TempDir shm(true);
    const std::string onShm = (shm / "local.dbf").string();
    table(onShm, {"a"});
    table("beta.dbf", {"b"});
    table("gamma.dbf", {"c"});
    open(onShm);
    EXPECT_FALSE(snaps_->seen("mounted with"));

    setenv("DOVREL_TEST_MOUNT", "nfs:rw,vers=3,nolock", 1);
    snaps_->clear();
    h().pause(5);
    h().key(kKeyEnter);
    h().keys("beta");
    h().key(kKeyEnter);
    h().pause(5);
    h().key(' ');  // the user's answer to the notice
    EVENTPROCE(kCmdOpenTable);
    const std::string notice = snaps_->with("mounted with nolock");
    EXPECT_NE(notice.find("BETA"), std::string::npos) << notice;
    EXPECT_NE(notice.find("It lies on an NFS share mounted with nolock: locks stay on this"), std::string::npos)
        << notice;
    EXPECT_EQ(h().pending(), 0u);

    snaps_->clear();
    open("gamma");  // the same mount: not told again
    EXPECT_FALSE(snaps_->seen("mounted with"));
    unsetenv("DOVREL_TEST_MOUNT");

    snaps_->clear();
    h().pause(5);
    h().key(kKeyEsc);
    EVENTPROCE(kCmdSummary);
    const std::string summary = snaps_->with("Environment Summary");
    ASSERT_FALSE(summary.empty());
    auto slotRow = [&](int n) {
        for (int r = 0; r < 25; ++r) {
            const std::string row = test::WaitSnapshots::row(summary, r);
            if (row.find(std::to_string(n) + ". ") != std::string::npos) return row;
        }
        return std::string();
    };
    EXPECT_NE(slotRow(1).find("local"), std::string::npos) << summary;
    EXPECT_NE(slotRow(2).find("2. BETA" + std::string(23, ' ') + "NFS"), std::string::npos) << summary;
    EXPECT_NE(slotRow(3).find("3. GAMMA" + std::string(22, ' ') + "NFS"), std::string::npos) << summary;
    EXPECT_EQ(slotRow(4).find("local"), std::string::npos) << summary;
}

}  // namespace
}  // namespace dovrel
