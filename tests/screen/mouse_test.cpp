// The mouse on the headless console: driver units, clicks and drags through
// QelMouse, the pointer drawn into the screen and put back, keys discarded
// while a button is held, and everything by keys without a mouse.
#include "screen/qelmouse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/console/backend.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"

namespace dovrel {
namespace {

// A fresh mouse object for each test (the one of the run is module state).
QelMouse& freshMouse() { return MOUSESYS(std::make_unique<QelMouse>()); }

TEST(Mouse, DriverUnitsAreEightPerCell) {
    auto session = startHeadless();
    EXPECT_EQ(M_FUNC0(), -1);
    session->backend().mouse(3, 10, kMouseLeft);
    EXPECT_EQ(M_FUNC3B(), 1);
    EXPECT_EQ(M_FUNC3X(), 80);
    EXPECT_EQ(M_FUNC3Y(), 24);
    session->backend().mouse(3, 10, kMouseLeft | kMouseRight);
    EXPECT_EQ(M_FUNC3B(), 3);
    session->backend().mouse(3, 10, 0);
    EXPECT_EQ(M_FUNC3B(), 0);
    M_FUNC4(40, 17);
    EXPECT_EQ(M_FUNC3Y(), 40);
    EXPECT_EQ(M_FUNC3X(), 16);
    M_FUNC4(Value::chr("x"), Value());  // not numbers: 0, 0
    EXPECT_EQ(M_FUNC3Y(), 0);
    EXPECT_EQ(M_FUNC3X(), 0);
    M_FUNC4(Value::num(16), Value::num(8));
    EXPECT_EQ(M_FUNC3Y(), 16);
    EXPECT_EQ(M_FUNC3X(), 8);
}

TEST(Mouse, NoMouseMeansKeysOnly) {
    for (int way = 0; way < 2; ++way) {
        // Way 0: a terminal without reports; way 1: DOVREL_NOMOUSE=1.
        auto session = startHeadless(25, true, way == 1);
        if (way == 1) setenv("DOVREL_NOMOUSE", "1", 1);
        EXPECT_EQ(M_FUNC0(), 0) << way;
        QelMouse& m = freshMouse();
        EXPECT_FALSE(m.isMouse()) << way;
        videoScreen().put(0, 0, 'X', 0x07);
        m.Show();
        EXPECT_EQ(videoScreen().at(0, 0), (Cell{'X', 0x07})) << way;
        m.Hide();
        m.GoTo(5, 5);
        EXPECT_EQ(m.Row(), 0) << way;
        session->backend().click(0, 0);
        session->backend().keys("a");
        m.MouseRead();
        EXPECT_EQ(m.Ascii(), 'a') << way;
        EXPECT_EQ(m.Button(), 0) << way;
        EXPECT_FALSE(m.ButtonHold(0)) << way;
        unsetenv("DOVREL_NOMOUSE");
    }
}

TEST(Mouse, MouseReadEndsOnAKeyOrAButton) {
    auto session = startHeadless();
    QelMouse& m = freshMouse();
    m.Delay = 0;
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> script;  // {kind 0 key / 1 left click / 2 right click, value}
        int ascii, button, row, col;
    } cases[] = {
        {"a key", {{0, 'q'}}, 'q', 0, 0, 0},
        {"a left click", {{1, 0}}, 0, 1, 4, 9},
        {"a right click", {{2, 0}}, 0, 2, 4, 9},
        {"F12 stands in for a lone Alt", {{0, kKeyAltAlone}}, kKeyAltAlone, 0, 4, 9},
    };
    for (const auto& c : cases) {
        for (auto [kind, v] : c.script) {
            if (kind == 0)
                session->backend().key(v);
            else
                session->backend().click(4, 9, kind == 1 ? kMouseLeft : kMouseRight);
        }
        m.MouseRead();
        EXPECT_EQ(m.Ascii(), c.ascii) << c.what;
        EXPECT_EQ(m.Button(), c.button) << c.what;
        EXPECT_EQ(m.Row(), c.row) << c.what;
        EXPECT_EQ(m.Column(), c.col) << c.what;
        EXPECT_FALSE(m.Visible()) << c.what;
        m.ClearButtons();
        EXPECT_EQ(m.Button(), 0);
        EXPECT_EQ(m.Ascii(), 0);
    }
    // Both buttons.
    session->backend().mouse(2, 2, kMouseLeft);
    session->backend().mouse(2, 2, kMouseLeft | kMouseRight);
    m.MouseRead();
    EXPECT_EQ(m.Button(), 3);
    EXPECT_TRUE(m.ButtonHold(3));
    EXPECT_FALSE(m.ButtonHold(1));
    session->backend().mouse(2, 2, 0);
    EXPECT_TRUE(m.ButtonHold(0));
}

// A real lone Alt, as the extended keyboard protocol reports it: the Alt
// flag while it is held, then the 5001 key as it goes up. Read once, never
// twice, however long Alt was held.
TEST(Mouse, LoneAltIsReadOnce) {
    for (int64_t heldMs : {0, 30, 400}) {
        auto session = startHeadless();
        HeadlessBackend& b = session->backend();
        QelMouse& m = freshMouse();
        b.setFlags(kFlagAlt);
        b.pause(heldMs);
        b.setFlags(0);
        b.key(kKeyAltAlone);
        b.key('k');
        m.MouseRead();
        EXPECT_EQ(m.Ascii(), kKeyAltAlone) << heldMs;
        m.MouseRead();
        EXPECT_EQ(m.Ascii(), 'k') << heldMs;
    }
}

TEST(Mouse, DelayFollowsAClickOnly) {
    auto session = startHeadless();
    QelMouse& m = freshMouse();
    const int64_t t0 = session->clock().nowMs();
    session->backend().key('k');
    m.MouseRead();
    const int64_t afterKey = session->clock().nowMs() - t0;
    session->backend().click(1, 1);
    m.MouseRead();
    const int64_t afterClick = session->clock().nowMs() - t0 - afterKey;
    EXPECT_LT(afterKey, 100);
    EXPECT_GE(afterClick, 100);
}

TEST(Mouse, DragReportsEveryCellWhileTheButtonIsHeld) {
    auto session = startHeadless();
    QelMouse& m = freshMouse();
    m.Delay = 0;
    HeadlessBackend& b = session->backend();
    b.mouse(2, 2, kMouseLeft);
    b.pause(30);
    b.mouse(2, 3, kMouseLeft);
    b.pause(30);
    b.mouse(3, 4, kMouseLeft);
    b.keys("zz");  // typed during the drag: discarded
    b.pause(30);
    b.mouse(4, 6, kMouseLeft);
    b.pause(30);
    b.mouse(4, 6, 0);
    b.keys("y");
    m.MouseRead();
    ASSERT_EQ(m.Button(), 1);
    EXPECT_EQ(m.Row(), 2);
    EXPECT_EQ(m.Column(), 2);
    std::vector<std::pair<int, int>> seen{{2, 2}};
    std::vector<int> keys;
    for (int guard = 0; guard < 100 && m.ButtonHold(1); ++guard) {
        m.Update();
        if (seen.back() != std::pair{m.Row(), m.Column()}) seen.emplace_back(m.Row(), m.Column());
        if (m.Ascii() != 0) keys.push_back(m.Ascii());
    }
    EXPECT_FALSE(m.ButtonHold(1));
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 2}, {2, 3}, {3, 4}, {4, 6}}));
    if (keys.empty()) {
        m.Update();
        EXPECT_EQ(m.Button(), 0);
        keys.push_back(m.Ascii());
    }
    // The keys typed while the button was held are gone; the one after it is read.
    EXPECT_EQ(keys, (std::vector<int>{'y'}));
}

TEST(Mouse, KeysWaitingWhenAButtonGoesDownAreDiscarded) {
    auto session = startHeadless();
    QelMouse& m = freshMouse();
    m.Delay = 0;
    session->backend().mouse(1, 1, kMouseLeft);
    pollInput();      // the press is seen ...
    KEYBOARD("abc");  // ... and keys are waiting
    m.Update();
    EXPECT_EQ(m.Button(), 1);
    EXPECT_EQ(m.Ascii(), 0);
    EXPECT_EQ(NEXTKEY(), 0);
}

TEST(Mouse, PointerIsTheReversedCellAndIsPutBack) {
    auto session = startHeadless();
    SETBLINK(false);
    CellScreen& s = videoScreen();
    s.put(5, 5, 'X', 0x1E);
    s.put(6, 6, 0xB1, 0x07);
    s.put(7, 7, 0xDB, 0x70);
    session->backend().mouse(5, 5, 0);
    QelMouse& m = freshMouse();
    m.Activate();  // Update and Show
    EXPECT_TRUE(m.Visible());
    EXPECT_EQ(s.at(5, 5), (Cell{'X', 0xE1}));
    m.Show();  // twice: no change
    EXPECT_EQ(s.at(5, 5), (Cell{'X', 0xE1}));
    // Over a scroll-bar block: byte 11 in reversed colours; leaving it puts
    // the block and its colour back.
    session->backend().mouse(6, 6, 0);
    m.Update();
    EXPECT_EQ(s.at(5, 5), (Cell{'X', 0x1E}));
    EXPECT_EQ(s.at(6, 6), (Cell{11, 0x70}));
    session->backend().mouse(7, 7, 0);
    m.Update();
    EXPECT_EQ(s.at(6, 6), (Cell{0xB1, 0x07}));
    EXPECT_EQ(s.at(7, 7), (Cell{11, 0x07}));
    m.Hide();
    m.Hide();
    EXPECT_EQ(s.at(7, 7), (Cell{0xDB, 0x70}));
    EXPECT_FALSE(m.Visible());
    // GoTo moves the drawn pointer and the driver's position.
    m.Show();
    m.GoTo(5, 5);
    EXPECT_EQ(s.at(7, 7), (Cell{0xDB, 0x70}));
    EXPECT_EQ(s.at(5, 5), (Cell{'X', 0xE1}));
    EXPECT_EQ(M_FUNC3Y(), 40);
    EXPECT_EQ(M_FUNC3X(), 40);
    m.GoTo(27, 83);  // the driver wraps at the screen's size
    EXPECT_EQ(M_FUNC3Y(), 16);
    EXPECT_EQ(M_FUNC3X(), 24);
    EXPECT_EQ(s.at(5, 5), (Cell{'X', 0x1E}));
    m.Hide();
    // Retired: nothing is drawn any more.
    m.Activate(false);
    EXPECT_FALSE(m.isMouse());
    m.Show();
    EXPECT_EQ(s.at(5, 5), (Cell{'X', 0x1E}));
}

TEST(Mouse, MouseReadPresentsThePointerWhileWaiting) {
    auto session = startHeadless();
    QelMouse& m = freshMouse();
    videoScreen().put(3, 3, 'p', 0x07);
    session->backend().mouse(3, 3, 0);
    session->backend().pause(200);
    session->backend().key('k');
    m.MouseRead();
    EXPECT_EQ(session->backend().shownCell(3, 3), (Cell{'p', 0x70}));  // shown reversed during the wait
    EXPECT_EQ(videoScreen().at(3, 3), (Cell{'p', 0x07}));              // and put back at the end
}

TEST(Mouse, MousesysGivesTheOneObject) {
    auto session = startHeadless();
    QelMouse& a = MOUSESYS();
    EXPECT_EQ(&a, &MOUSESYS());
    QelMouse& b = MOUSESYS(std::make_unique<QelMouse>());
    EXPECT_EQ(&b, &MOUSESYS());
    EXPECT_TRUE(b.isMouse());
    EXPECT_DOUBLE_EQ(b.Delay, 0.1);
}

}  // namespace
}  // namespace dovrel
