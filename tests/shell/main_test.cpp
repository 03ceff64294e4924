// Scenario tests of the whole program on the headless screen: start-up, the
// title line, the desktop, the message line, the memory report, display
// modes, palettes, the key map and dispatch.
#include "shell/eventloop.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "desktop/wintable.h"
#include "menu/appmenu.h"
#include "menu/qelbar.h"
#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/files/error.h"
#include "platform/files/process.h"
#include "screen/box.h"
#include "ui/registry.h"
#include "ui/display.h"
#include "ui/params.h"
#include "desktop/wincommands.h"
#include "shell/about.h"
#include "shell/modules.h"
#include "support/scenario.h"
#include "support/waitsnap.h"
#include "support/testenv.h"
#include "views/qelviewit.h"

namespace dovrel {
namespace {

// Each test starts its own session, of the rows it needs.
class MainTest : public test::Scenario {
protected:
    int rows() const override { return 0; }
    void start(int rows) {
        startSession(rows);
        snaps_ = std::make_unique<test::WaitSnapshots>();
    }
    HeadlessBackend& be() { return session_->backend(); }
    // The last screen the program waited on (the end of the script).
    std::string lastShot() const { return snaps_->shots().empty() ? std::string() : snaps_->shots().back(); }
    static uint8_t chAt(const std::string& shot, int r, int c) {
        std::string row = test::WaitSnapshots::row(shot, r);
        return c < static_cast<int>(row.size()) ? static_cast<uint8_t>(row[static_cast<size_t>(c)]) : 0;
    }
    // Starts without the File menu pulled down: a table word makes start-up
    // type "F", "1", the name and Enter, and the Open command registered here
    // does nothing, so the loop is left waiting on the empty desktop. (The
    // menus' own first turn is the menu bar's to test.)
    void quietStart() {
        registerCommand(
            {.id = kCmdOpenTable, .handler = [] {}, .routine = "G_DATAOPEN", .dispatch = Dispatch::Always});
        typedLater();
    }
    // Start-up's first look at the mouse also takes one key; the scripted
    // keys come after it, as a user's would.
    void typedLater() { be().pause(50); }
    // Time passes at the end of the script, so the clock ticks.
    void letTimePass() { be().pause(1000); }
    std::unique_ptr<test::WaitSnapshots> snaps_;
};

// Attributes are checked on the live screen at the last wait: a ticker that
// copies them beside the characters.
struct AttrSnap {
    std::vector<Cell> cells;
    int rows = 0;
    int id;
    AttrSnap() {
        id = addWaitTicker([this] {
            cells = videoScreen().cells();
            rows = videoScreen().rows();
        });
    }
    ~AttrSnap() { removeWaitTicker(id); }
    uint8_t attr(int r, int c) const { return cells[static_cast<size_t>(r * 80 + c)].attr; }
    uint8_t ch(int r, int c) const { return cells[static_cast<size_t>(r * 80 + c)].ch; }
};

void checkStartScreen(const AttrSnap& s, int rows) {
    ASSERT_EQ(s.rows, rows);
    const int maxRow = rows - 1;
    const uint8_t title = colorPairToAttr("W+/B");
    // Title centred on row 0: (79 - 19) / 2 + 0.5 = 30.
    std::string row0;
    for (int c = 0; c < 80; ++c) row0 += static_cast<char>(s.ch(0, c));
    EXPECT_EQ(row0.substr(30, 19), "Dovrel  Version 1.0") << row0;
    EXPECT_EQ(row0.substr(1, CDATE().size()), CDATE());
    EXPECT_EQ(s.ch(0, 0), ' ');
    for (int c : {0, 1, 30, 60}) EXPECT_EQ(s.attr(0, c), title) << c;
    // The clock's seven cells at MAXCOL() - 7 end in "am" or "pm".
    EXPECT_EQ(s.ch(0, 78), 'm') << row0;
    EXPECT_TRUE(s.ch(0, 77) == 'a' || s.ch(0, 77) == 'p') << row0;
    // The desktop: the shade character in the desktop colour on every row
    // between the bar and the message line.
    const uint8_t desk = colorPairToAttr("W+/N*");
    for (int r = 2; r <= maxRow - 1; ++r)
        for (int c : {0, 39, 79}) {
            EXPECT_EQ(s.ch(r, c), 0xB1) << r << "," << c;
            EXPECT_EQ(s.attr(r, c), desk) << r << "," << c;
        }
    // The message line in the message colour.
    EXPECT_EQ(s.attr(maxRow, 79), colorPairToAttr("W+/R"));
    EXPECT_EQ(s.ch(maxRow, 79), ' ');
}

// The dispatch names the routines it runs on the routine stack, so that
// Quit in the error handler can list them ("Called from ...").
TEST_F(MainTest, DispatchedCommandsStandOnTheRoutineStack) {
    start(25);
    std::vector<std::string> seen;
    registerAboutCommands();
    replaceHandler(kCmdAbout, [&] {
        for (int level = 0; !PROCNAME(level).empty(); ++level) seen.push_back(PROCNAME(level));
    });
    EVENTPROCE(kCmdAbout);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], "G_ABOUT");
    EXPECT_EQ(seen[1], "EVENTPROCE");
    EXPECT_TRUE(PROCNAME(0).empty() || PROCNAME(0) != "G_ABOUT") << "the names go with the routine";
}

TEST_F(MainTest, StartScreenAt25Rows) {
    start(25);
    AttrSnap s;
    quietStart();
    letTimePass();
    MAIN({"X"});
    checkStartScreen(s, 25);
}

TEST_F(MainTest, StartScreenAt50Rows) {
    start(50);
    AttrSnap s;
    quietStart();
    letTimePass();
    MAIN({"X"});
    checkStartScreen(s, 50);
    EXPECT_EQ(MAXROW(), 49);
}

TEST_F(MainTest, SwitchTo25RowsFrom43AndBackAtExit) {
    start(43);
    AttrSnap s;
    quietStart();
    letTimePass();
    MAIN({"X", "/25"});
    checkStartScreen(s, 25);
    // Shut-down: the 43 rows found at start, cursor shown, title line kept,
    // everything below cleared in the default colour.
    EXPECT_EQ(MAXROW(), 42);
    EXPECT_EQ(SETCURSOR(), kCursorNormal);
    EXPECT_EQ(videoScreen().at(10, 10).ch, ' ');
    EXPECT_EQ(videoScreen().at(10, 10).attr, 0x07);
    EXPECT_EQ(ROW(), 42 / 2 - 1 + 1);  // QOUT("") moved to the next row
    EXPECT_EQ(COL(), 0);
}

TEST_F(MainTest, WithoutArgumentsTheFileMenuIsDownOnTheFirstTurn) {
    start(25);
    typedLater();
    MAIN({});
    const std::string shot = snaps_->with("Open...");
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(test::WaitSnapshots::rowOf(shot, "Open..."), 4);
    EXPECT_EQ(test::WaitSnapshots::row(shot, 0).substr(30, 19), "Dovrel  Version 1.0");
    // The script ended inside the menus: the shut-down still ran.
    EXPECT_EQ(SETCURSOR(), kCursorNormal);
}

TEST_F(MainTest, MonochromeWithBarPalette) {
    start(25);
    AttrSnap s;
    quietStart();
    MAIN({"X", "/m", "/C3"});
    EXPECT_EQ(TITLE_COLO(), "N/W");
    EXPECT_EQ(BAR_COLOR(), "W+/B*,G+/N");
    EXPECT_EQ(s.attr(0, 30), colorPairToAttr("N/W"));
    EXPECT_EQ(s.attr(5, 5), colorPairToAttr("N/N"));
    EXPECT_EQ(WINCOLOR(3), "W/N,N/W,,,W/N");
}

TEST_F(MainTest, UseReplacesTheFifthWordAndNamesTheConfiguration) {
    test::TempDir dir;
    const auto ini = dir / "setup.ini";
    std::ofstream(ini, std::ios::binary) << "MODE:/50\r\n";
    setenv("USE", ini.string().c_str(), 1);
    start(25);
    AttrSnap s;
    quietStart();
    MAIN({"X", "/m/c1", "@v", "@other.ini", "@fifth.ini"});
    EXPECT_EQ(DOSPARAMLI(5), "@" + ini.string());
    EXPECT_EQ(DOSPARAMLI(3), "/m/c1/50");
    EXPECT_EQ(s.rows, 50);
    EXPECT_EQ(MAXROW(), 24);  // back to the start-up rows
}

TEST_F(MainTest, MemoryReportAndFullRepaint) {
    start(25);
    AttrSnap s;
    quietStart();
    be().key(kKeyAltF1);
    be().key('x');
    letTimePass();
    MAIN({"X"});
    const std::string report = snaps_->with("Garbage Collection");
    ASSERT_FALSE(report.empty());
    const char* labels[] = {"Garbage Collection..............:", "Fixed Head......................:",
                            "Character Space.................:", "Largest Block...................:",
                            "................................:", "EMS Available to VMM............:",
                            "EMS and Disk Available to VMM...:"};
    for (int i = 0; i < 7; ++i) {
        std::string row = test::WaitSnapshots::row(report, 9 + i);
        EXPECT_EQ(row.substr(18, std::string(labels[i]).size()), labels[i]) << i;
        EXPECT_NE(row.find("K", 18 + 33), std::string::npos) << row;
    }
    EXPECT_EQ(chAt(report, 8, 15), 0xDB);  // solid frame
    EXPECT_EQ(chAt(report, 8, 40), 0xDF);
    EXPECT_EQ(chAt(report, 16, 40), 0xDC);
    // After the key the whole desktop is painted again.
    checkStartScreen(s, 25);
    EXPECT_EQ(s.ch(12, 40), 0xB1);
}

TEST_F(MainTest, KeyMap) {
    start(25);
    struct Case {
        int key, id;
    };
    // clang-format off
    const Case cases[] = {
        {kKeyTab, kCmdNextWindow},   {kKeyShiftTab, kCmdPrevWindow}, {kKeyUp, kCmdUp},
        {kKeyDown, kCmdDown},        {kKeyLeft, kCmdLeft},           {kKeyRight, kCmdRight},
        {kKeyCtrlLeft, kCmdLeft},    {kKeyCtrlRight, kCmdRight},     {kKeyHome, kCmdHome},
        {kKeyEnd, kCmdEnd},          {kKeyCtrlPgUp, kCmdTop},        {kKeyCtrlPgDn, kCmdBottom},
        {kKeyPgUp, kCmdPageUp},      {kKeyPgDn, kCmdPageDown},       {kKeyCtrlHome, kCmdPanHome},
        {kKeyCtrlEnd, kCmdPanEnd},   {kKeyIns, kCmdInsertKey},       {kKeyDel, kCmdQuickDelete},
        {kKeyAltDigit(1), 376},      {kKeyAltDigit(9), 384},         {'F', kCmdOpenTable},
        {'f', kCmdOpenTable},        {'i', kCmdOpenIndex},           {'A', kCmdAddRecord},
        {'d', kCmdDelete},           {'R', kCmdReplace},             {'p', kCmdPack},
        {'Z', kCmdZap},              {'g', kCmdGoto},                {'L', kCmdLocate},
        {'s', kCmdSeek},             {kKeyEsc, 0},                   {kKeyEnter, 0},
        {'V', 0},                    {'x', 0},                       {0, 0},
        {kKeyF10, 0},                {kKeyAlt('X'), 0},              {375, 0},
        {385, 0},                    {kKeyAltF2, kCmdSummary},       {kKeyF(2), 0},
        {kKeyF1, kCmdHelp},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(KEYBOARDEV(c.key), c.id) << c.key;
    EXPECT_EQ(KEYBOARDEV(), 0);
}

TEST_F(MainTest, DispatchGroupsAndGreying) {
    start(25);
    resetWindows();
    std::vector<int> ran;
    std::vector<bool> greyed;
    auto record = [&](int id) {
        return [&, id] {
            ran.push_back(id);
            bool allInactive = true;
            for (const QelPrompt& p : MENUSYS().prompts) allInactive = allInactive && !p.active;
            greyed.push_back(allInactive);
        };
    };
    registerAllCommands();
    for (int id : {kCmdAbout, kCmdHelp, kCmdSeek, kCmdNextWindow, kCmdLeft, kCmdOpenTable, kCmdFieldList})
        replaceHandler(id, record(id));
    int opened = 0;
    registerOpenWindow([&] { ++opened; });

    // No window: only group A runs.
    for (int id : {kCmdSeek, kCmdNextWindow, kCmdLeft, kCmdAbout, kCmdHelp, kCmdOpenTable}) EVENTPROCE(id);
    EXPECT_EQ(ran, (std::vector<int>{kCmdAbout, kCmdHelp, kCmdOpenTable}));
    EXPECT_EQ(greyed, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(opened, 1);  // after the Open dialog, with the bar restored
    for (const QelPrompt& p : MENUSYS().prompts) EXPECT_TRUE(p.active);

    // A window active: group B, greyed only where the table says so. The
    // selected area holds no table, so the flag falls back afterwards.
    ran.clear();
    greyed.clear();
    WINDOW_ACT(true);
    EVENTPROCE(kCmdSeek);
    EXPECT_FALSE(WINDOW_ACT());
    WINDOW_ACT(true);
    EVENTPROCE(kCmdNextWindow);
    // The field list runs greyed and the window is rebuilt after it.
    WINDOW_ACT(true);
    EVENTPROCE(kCmdFieldList);
    EXPECT_EQ(ran, (std::vector<int>{kCmdSeek, kCmdNextWindow, kCmdFieldList}));
    EXPECT_EQ(greyed, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(opened, 2);
    // Exit, New table and the memory report's identifier have no record,
    // so they dispatch to nothing.
    ran.clear();
    for (int id : {0, kCmdExit, kCmdAltF1, kCmdNewTable}) {
        EXPECT_EQ(findCommand(id), nullptr) << id;
        WINDOW_ACT(true);
        EVENTPROCE(id);
    }
    EVENTPROCE();
    EXPECT_TRUE(ran.empty());
}

// With no table open, a table key or a table prompt of the menus says how
// to open one, in passing: the message goes after a few seconds of waiting.
TEST_F(MainTest, TableCommandsWithoutATableSayHowToOpenOne) {
    start(25);
    typedLater();
    be().key(kKeyEsc);  // the File menu, down on the first turn, goes up
    be().key(kKeyEsc);  // and the bar gives the keys back
    be().pause(50);
    be().key('g');
    be().pause(50);
    be().pause(4000);
    be().key(kKeyAlt('R'));  // Record > Go to record
    be().key(kKeyEnter);
    be().pause(50);
    MAIN({});
    const std::vector<std::string>& shots = snaps_->shots();
    auto says = [&](size_t i) {
        return test::WaitSnapshots::row(shots[i], 24).find(kMsgNoTable) != std::string::npos;
    };
    size_t i = 0;
    while (i < shots.size() && !says(i)) ++i;
    ASSERT_LT(i, shots.size()) << "the key said nothing";
    while (i < shots.size() && says(i)) ++i;
    ASSERT_LT(i, shots.size()) << "the message never went";
    while (i < shots.size() && !says(i)) ++i;
    EXPECT_LT(i, shots.size()) << "the prompt said nothing";
    EXPECT_FALSE(WINDOW_ACT());
}

TEST_F(MainTest, BreakInACommandResumesTheLoop) {
    start(25);
    int calls = 0;
    registerCommand({.id = kCmdOpenTable,
                     .handler =
                         [&] {
                             ++calls;
                             if (calls == 1) {
                                 ErrorObject e;
                                 e.GENCODE = EG_CORRUPTION;
                                 throw Break{e};
                             }
                         },
                     .routine = "G_DATAOPEN",
                     .dispatch = Dispatch::Always});
    // Start-up types "F1X" and Enter for the table X; then another F.
    typedLater();
    be().keys("F");
    MAIN({"X"});
    EXPECT_EQ(calls, 2);
    for (const QelPrompt& p : MENUSYS().prompts) EXPECT_TRUE(p.active);
}

// A view that records the movement methods the dispatcher calls.
class SpyView : public QelViewit {
public:
    SpyView() : QelViewit(8, 3, 19, 74) {}
    std::vector<std::string> calls;
    // clang-format off
    QelViewit& Up(int n) override { calls.push_back("Up" + std::to_string(n)); return *this; }
    QelViewit& Down(int n) override { calls.push_back("Down" + std::to_string(n)); return *this; }
    QelViewit& Home() override { calls.push_back("Home"); return *this; }
    QelViewit& End() override { calls.push_back("End"); return *this; }
    QelViewit& GoTop() override { calls.push_back("GoTop"); return *this; }
    QelViewit& GoBottom() override { calls.push_back("GoBottom"); return *this; }
    QelViewit& PageUp() override { calls.push_back("PageUp"); return *this; }
    QelViewit& PageDown() override { calls.push_back("PageDown"); return *this; }
    // clang-format on
};

TEST_F(MainTest, MovementGoesToTheCurrentViewAndPanningOnlyWhenHorizontal) {
    start(25);
    resetWindows();
    auto view = std::make_shared<SpyView>();
    WINOBJ(1, view);
    int panned = 0;
    registerWindowCommands();
    for (int id : {kCmdLeft, kCmdRight, kCmdPanHome, kCmdPanEnd}) replaceHandler(id, [&] { ++panned; });
    const int ids[] = {kCmdUp,     kCmdDown,     kCmdHome, kCmdEnd,   kCmdTop,     kCmdBottom,
                       kCmdPageUp, kCmdPageDown, kCmdLeft, kCmdRight, kCmdPanHome, kCmdPanEnd};
    for (int id : ids) {
        WINDOW_ACT(true);
        EVENTPROCE(id);
    }
    EXPECT_EQ(view->calls, (std::vector<std::string>{"Up1", "Down1", "Home", "End", "GoTop", "GoBottom", "PageUp",
                                                     "PageDown"}));
    EXPECT_EQ(panned, 4);
    // The vertical record layout: element 2 of the user slot is a field number.
    view->UserSlot = Value::array({Value::chr("T"), Value::num(2)});
    panned = 0;
    for (int id : {kCmdLeft, kCmdRight, kCmdPanHome, kCmdPanEnd}) {
        WINDOW_ACT(true);
        EVENTPROCE(id);
    }
    EXPECT_EQ(panned, 0);
}

}  // namespace
}  // namespace dovrel
