// The keyboard buffer and the wait loop on the headless back end with the
// manual clock: time-outs, type-ahead, key bindings, the break key, wait
// tickers, the mouse state, the keyboard flags, pastes and dropping the
// type-ahead.
#include "platform/console/keyboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/console/backend.h"
#include "platform/console/clock.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/files/process.h"

namespace dovrel {
namespace {

TEST(Keyboard, InkeyTimesOutOnTheConsoleClock) {
    auto session = startHeadless();
    ManualClock& clock = session->clock();
    struct Case {
        double seconds;
        int64_t pauseMs;  // the key comes after this pause
        int wantKey;
        int64_t wantElapsed;
    } cases[] = {
        {2.0, -1, 0, 2000},                                    // nothing comes: times out after two seconds
        {1.0, 500, 'a', 500},                                  // a key within the time
        {0.3, 700, 0, 300},                                    // a key too late
        {0, 1500, 'b', 1500},                                  // 0 waits for as long as it takes
        {1e26, 1500, 'c', 1500},                               // past any millisecond count: as long as it takes
        {HUGE_VAL, 900, 'd', 900}, {std::nan(""), 100, 0, 0},  // not a number: a look, as a negative time is
    };
    for (const auto& c : cases) {
        session->backend().clearScript();
        clearTypeahead();
        if (c.pauseMs >= 0) {
            session->backend().pause(c.pauseMs);
            session->backend().key(c.wantKey ? c.wantKey : 'z');
        }
        int64_t start = clock.nowMs();
        EXPECT_EQ(INKEY(c.seconds), c.wantKey) << c.seconds;
        EXPECT_EQ(clock.nowMs() - start, c.wantElapsed) << c.seconds;
    }
}

TEST(Keyboard, InkeyWithoutArgumentsLooksOnce) {
    auto session = startHeadless();
    EXPECT_EQ(INKEY(), 0);
    session->backend().pause(10);
    session->backend().key('x');
    EXPECT_EQ(INKEY(), 0);  // the key is still in the future
    EXPECT_EQ(INKEY(-1), 0);
    EXPECT_EQ(session->clock().nowMs(), 0);
    EXPECT_EQ(INKEY(0), 'x');
    EXPECT_EQ(LASTKEY(), 'x');
}

TEST(Keyboard, WaitWithoutLimitNeverHangs) {
    {
        auto session = startHeadless();
        session->backend().key(kKeyEnter);
        EXPECT_EQ(INKEY(0), kKeyEnter);
        EXPECT_THROW(INKEY(0), ScriptEnded);
        EXPECT_THROW(waitKeyOrButton(), ScriptEnded);
    }
    Backend* none = setCurrentBackend(nullptr);
    ManualClock clock;
    Clock* oldClock = setConsoleClock(&clock);
    EXPECT_THROW(INKEY(0), NoInputError);
    EXPECT_THROW(INKEY(1e26), NoInputError) << "a wait longer than any clock is one without limit";
    EXPECT_EQ(INKEY(0.5), 0);  // a timed wait still times out
    EXPECT_EQ(clock.nowMs(), 500);
    // A timed wait whose end lies past the clock's last count ends there.
    clock.advance(std::numeric_limits<int64_t>::max() - 1000 - clock.nowMs());
    EXPECT_EQ(INKEY(5), 0);
    EXPECT_EQ(clock.nowMs(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(INKEY(5), 0) << "and one that starts there times out at once";
    setConsoleClock(oldClock);
    setCurrentBackend(none);
}

TEST(Keyboard, KeyboardReplacesTheTypeahead) {
    auto session = startHeadless();
    pushKeys({kKeyF(2), kKeyDown});
    KEYBOARD("F1\r");
    EXPECT_EQ(NEXTKEY(), 'F');
    EXPECT_EQ(NEXTKEY(), 'F');  // peeking takes nothing
    EXPECT_EQ(INKEY(), 'F');
    EXPECT_EQ(INKEY(), '1');
    EXPECT_EQ(LASTKEY(), '1');
    // Keys typed at the terminal come after the type-ahead.
    session->backend().key(kKeyEsc);
    EXPECT_EQ(INKEY(0), kKeyEnter);
    EXPECT_EQ(INKEY(0), kKeyEsc);
    KEYBOARD("\x82");  // bytes above 127 are key codes 128..255, not negative
    EXPECT_EQ(INKEY(), 0x82);
    KEYBOARD("");
    EXPECT_EQ(NEXTKEY(), 0);
}

TEST(Keyboard, APasteIsHandedOutOnlyWhileAPasteTargetIsOpen) {
    auto session = startHeadless();
    HeadlessBackend& h = session->backend();
    int refused = 0;
    setPasteRefusedHandler([&] { ++refused; });

    // No entry reading: the paste is dropped and told, the key after it read.
    h.paste("z\r");
    h.key('c');
    EXPECT_EQ(INKEY(0), 'c');
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(takePastedText().empty());
    // Peeking drops it as well, and a wait without limit never gives 0 for it.
    h.paste("x");
    EXPECT_EQ(NEXTKEY(), 0);
    EXPECT_EQ(refused, 2);
    h.paste("y");
    EXPECT_THROW(INKEY(0), ScriptEnded);
    EXPECT_EQ(refused, 3);

    {
        PasteTarget entry;
        h.paste("ab");
        h.key('d');
        EXPECT_EQ(NEXTKEY(), kKeyPaste);
        EXPECT_EQ(INKEY(0), kKeyPaste);
        EXPECT_EQ(takePastedText(), (std::vector<int>{'a', 'b'}));
        EXPECT_TRUE(takePastedText().empty());  // taken once
        EXPECT_EQ(INKEY(0), 'd');
    }
    EXPECT_EQ(refused, 3);
    // The texts go with their codes when the type-ahead is emptied.
    h.paste("gone");
    pollInput();
    clearTypeahead();
    {
        PasteTarget entry;
        h.paste("kept");
        EXPECT_EQ(INKEY(0), kKeyPaste);
        EXPECT_EQ(takePastedText(), (std::vector<int>{'k', 'e', 'p', 't'}));
    }
}

TEST(Keyboard, DiscardTypeaheadDropsEverythingTypedBeforeTheQuestion) {
    auto session = startHeadless();
    HeadlessBackend& h = session->backend();
    setPasteRefusedHandler([] {});
    pushKeys({'x', kKeyEnter});
    h.key(kKeyEnter);  // typed ahead, still in the terminal
    h.paste("y");
    h.click(3, 4);
    h.pause(20);  // the question is shown here
    h.key('n');
    discardTypeahead();
    EXPECT_FALSE(mouseState().pressPending);
    EXPECT_EQ(INKEY(0), 'n');

    // The break key still breaks.
    SETCANCEL(true);
    h.key(kKeyAlt('C'));
    EXPECT_THROW(discardTypeahead(), QuitRequest);
}

TEST(Keyboard, SetkeyBindsAndReturnsTheOldBlock) {
    auto session = startHeadless();
    std::vector<std::string> calls;
    EXPECT_FALSE(SETKEY(kKeyF1));
    KeyBlock first = [&](const std::string& p, int l, const std::string& v) {
        calls.push_back("1:" + p + ":" + std::to_string(l) + ":" + v);
    };
    EXPECT_FALSE(SETKEY(kKeyF1, first));
    EXPECT_TRUE(runSetKey(kKeyF1, "G_DELETE", 12, "FIELD_MVAR"));
    KeyBlock old = SETKEY(kKeyF1, [&](const std::string&, int, const std::string&) { calls.push_back("2"); });
    ASSERT_TRUE(old);
    old("X", 1, "");
    EXPECT_TRUE(runSetKey(kKeyF1, "", 0, ""));
    EXPECT_FALSE(runSetKey(kKeyF(2), "", 0, ""));
    SETKEY(kKeyF1, nullptr);
    EXPECT_FALSE(runSetKey(kKeyF1, "", 0, ""));
    EXPECT_EQ(calls, (std::vector<std::string>{"1:G_DELETE:12:FIELD_MVAR", "1:X:1:", "2"}));
}

TEST(Keyboard, BreakKeyQuitsOnlyWhenCancellingIsOn) {
    auto session = startHeadless();
    EXPECT_TRUE(SETCANCEL());
    session->backend().key(kKeyAlt('C'));
    try {
        INKEY(0);
        ADD_FAILURE() << "Alt-C did not quit";
    } catch (const QuitRequest& q) {
        EXPECT_EQ(q.status, 1);
    }
    EXPECT_TRUE(SETCANCEL(false));
    session->backend().key(kKeyAlt('C'));
    EXPECT_EQ(INKEY(0), kKeyAlt('C'));
}

TEST(Keyboard, TickersRunAtLeastEvery50msAndTheScreenIsPresented) {
    auto session = startHeadless();
    ManualClock& clock = session->clock();
    std::vector<int64_t> times;
    int id = addWaitTicker([&] {
        times.push_back(clock.nowMs());
        videoScreen().put(0, 0, 'T', 0x07);  // as the clock writes its cells
    });
    DISPOUT("before the wait");
    int presents = session->backend().presentCount();
    EXPECT_EQ(INKEY(1.0), 0);
    ASSERT_GE(times.size(), 20u);
    EXPECT_EQ(times.front(), 0);  // once before the wait
    for (size_t i = 1; i < times.size(); ++i) EXPECT_LE(times[i] - times[i - 1], 50) << i;
    EXPECT_GE(clock.nowMs() - times.back(), 0);
    EXPECT_GT(session->backend().presentCount(), presents);
    EXPECT_EQ(session->backend().shownRowText(0).substr(0, 6), "Tefore");
    removeWaitTicker(id);
    size_t n = times.size();
    INKEY(0.2);
    EXPECT_EQ(times.size(), n);
}

TEST(Keyboard, MouseStateAndWaitingForKeyOrButton) {
    auto session = startHeadless();
    HeadlessBackend& h = session->backend();
    EXPECT_TRUE(mouseState().present);
    h.pause(100);
    h.mouse(3, 10, 0);  // motion only
    h.click(7, 20, kMouseRight);
    h.key('k');
    EXPECT_TRUE(waitKeyOrButton(1.0));
    EXPECT_EQ(session->clock().nowMs(), 100);
    const MouseState& m = mouseState();
    EXPECT_TRUE(m.pressPending);
    EXPECT_EQ(m.pressRow, 7);
    EXPECT_EQ(m.pressCol, 20);
    EXPECT_EQ(m.pressButtons, kMouseRight);
    EXPECT_EQ(m.buttons, kMouseRight);  // the press ended the poll: the release is not read yet
    EXPECT_TRUE(takeMousePress());
    EXPECT_FALSE(takeMousePress());
    EXPECT_EQ(NEXTKEY(), 'k');
    EXPECT_EQ(mouseState().buttons, 0);
    EXPECT_FALSE(mouseState().pressPending);
    EXPECT_EQ(INKEY(), 'k');
    EXPECT_FALSE(waitKeyOrButton(0.25));  // times out
    // A click out of the screen is brought onto it.
    h.mouse(99, -5, kMouseLeft);
    EXPECT_TRUE(waitKeyOrButton());
    EXPECT_EQ(mouseState().row, 24);
    EXPECT_EQ(mouseState().col, 0);
    // INKEY passes mouse events by.
    h.click(1, 1);
    h.key('z');
    EXPECT_EQ(INKEY(0), 'z');
    disableMouse();
    EXPECT_FALSE(mouseState().present);
}

TEST(Keyboard, FlagsComeWithTheKeys) {
    auto session = startHeadless();
    HeadlessBackend& h = session->backend();
    h.key(kKeyUp, kFlagLeftShift);
    h.key(kKeyUp);
    h.setFlags(kFlagAlt);
    EXPECT_EQ(INKEY(0), kKeyUp);
    EXPECT_EQ(keyboardFlags() & kFlagLeftShift, kFlagLeftShift);
    EXPECT_EQ(INKEY(0), kKeyUp);
    EXPECT_EQ(keyboardFlags(), 0u);
    EXPECT_EQ(NEXTKEY(), 0);  // the next look reads the flags step
    EXPECT_EQ(keyboardFlags(), kFlagAlt);
}

}  // namespace
}  // namespace dovrel

namespace dovrel {
namespace {

// A back end that counts how often the terminal is looked at, and a clock
// that behaves as the real one (not simulated) but moves only when told.
class CountingBackend : public HeadlessBackend {
public:
    bool poll(InputEvent& ev, int64_t timeoutMs) override {
        ++polls;
        return HeadlessBackend::poll(ev, timeoutMs);
    }
    int polls = 0;
};
class SteppedClock : public ManualClock {
public:
    bool simulated() const override { return false; }
};

TEST(Keyboard, EscapePendingLooksAtTheTerminalOnlyEveryFewMilliseconds) {
    auto session = startHeadless();
    CountingBackend backend;
    SteppedClock clock;
    Backend* prevBackend = setCurrentBackend(&backend);
    Clock* prevClock = setConsoleClock(&clock);
    // A million checks within one millisecond look at the terminal once.
    for (int i = 0; i < 1000000; ++i) ASSERT_FALSE(escapePending());
    EXPECT_EQ(backend.polls, 1);
    // Esc typed now is seen once the look interval has passed, within one
    // round of calls, and becomes the last key.
    backend.key(kKeyEsc);
    clock.advance(kEscapeLookMs);
    bool seen = false;
    for (unsigned i = 0; i <= kEscapeLookCalls && !seen; ++i) seen = escapePending();
    EXPECT_TRUE(seen);
    EXPECT_EQ(LASTKEY(), kKeyEsc);
    // A key already in the type-ahead is taken at once, one per call, and
    // only Esc counts.
    pushKeys({'x', kKeyEsc});
    const int before = backend.polls;
    EXPECT_FALSE(escapePending());
    EXPECT_EQ(LASTKEY(), 'x');
    EXPECT_TRUE(escapePending());
    EXPECT_EQ(backend.polls, before);
    setConsoleClock(prevClock);
    setCurrentBackend(prevBackend);
}

TEST(Keyboard, EscapePendingUnderTheTestClockLooksEveryRoundOfCalls) {
    auto session = startHeadless();
    session->backend().key('a');
    session->backend().key(kKeyEsc);
    int calls = 0;
    while (!escapePending() && calls < 1000) ++calls;
    // 'a' at the first look, Esc at the next, one round of calls later.
    EXPECT_EQ(calls, static_cast<int>(kEscapeLookCalls));
}

}  // namespace
}  // namespace dovrel
