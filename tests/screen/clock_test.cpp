// The on-screen clock: its text at the edges of the day, its blinking
// separator in timer ticks, the attribute taken at switch-on, and that
// switched off it writes nothing more.
#include "screen/clock.h"

#include <gtest/gtest.h>

#include "platform/console/backend.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen.h"

namespace dovrel {
namespace {

constexpr int64_t kMinute = 60000;

TEST(Clock, TextInTwelveHourForm) {
    struct Case {
        int minutes;
        char sep;
        const char* want;
        // clang-format off
    } cases[] = {
        {0, ':', "12:00am"},        {12 * 60 + 30, ':', "12:30pm"}, {13 * 60 + 5, ':', " 1:05pm"},
        {23 * 60 + 59, ':', "11:59pm"}, {23 * 60 + 59, ' ', "11 59pm"}, {9 * 60 + 30, ':', " 9:30am"},
        {11 * 60 + 59, ':', "11:59am"}, {12 * 60, ':', "12:00pm"},  {22 * 60 + 1, ':', "10:01pm"},
        {1440, ':', "12:00am"},     {-1, ':', "11:59pm"},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(clockText(c.minutes, c.sep), c.want) << c.minutes;
}

// Runs one console wait (tickers, then presentation).
void waitOnce() { INKEY(0.01); }

std::string clockCells(HeadlessSession& s) { return s->rowText(0, 73, 79); }

TEST(Clock, WritesItsCellsWhileTheProgramWaits) {
    auto session = startHeadless();
    ManualClock& clock = session->clock();
    struct Case {
        int64_t msOfDay;
        const char* first;  // the first tick switches the separator off
    } cases[] = {
        {0, "12 00am"},
        {12 * 60 * kMinute + 30 * kMinute, "12 30pm"},
        {13 * 60 * kMinute + 5 * kMinute + 59999, " 1 05pm"},
        {23 * 60 * kMinute + 59 * kMinute + 59000, "11 59pm"},
    };
    for (const auto& c : cases) {
        clock.setMsOfDay(c.msOfDay);
        videoScreen().fill(0, 0, 0, 79, ' ', 0x1E);
        ASMCLOCK(1, 0, 73);
        EXPECT_EQ(ROW(), 0);
        EXPECT_EQ(COL(), 73);
        waitOnce();
        EXPECT_EQ(clockCells(*session), c.first) << c.msOfDay;
        for (int col = 73; col < 80; ++col) EXPECT_EQ(session->backend().attrAt(0, col), 0x1E) << col;
        EXPECT_EQ(session->backend().shownRowText(0).substr(73), c.first) << "presented";
        ASMCLOCK(0);
    }
}

TEST(Clock, SeparatorBlinksEveryNineTicks) {
    auto session = startHeadless();
    ManualClock& clock = session->clock();
    clock.setMsOfDay(10 * 60 * kMinute);
    ASMCLOCK(1, 0, 73);
    waitOnce();
    ASSERT_EQ(clockCells(*session)[2], ' ');
    // Nine ticks are 494.4 ms: the separator changes once per nine, however
    // the waits fall between them.
    const uint32_t start = timerTicks();
    char sep = ' ';
    int changes = 0;
    for (int i = 0; i < 200; ++i) {
        clock.advance(37);
        const uint32_t ticks = timerTicks() - start;  // the ticker runs as the wait begins
        waitOnce();
        const char now = clockCells(*session)[2];
        if (now != sep) {
            ++changes;
            sep = now;
        }
        // The first switch came at the first tick (counter 8 -> 9).
        EXPECT_EQ(now, ((ticks + 9) / 9) % 2 == 1 ? ' ' : ':') << "tick " << ticks;
    }
    EXPECT_GT(changes, 10);
    ASMCLOCK(0);
}

TEST(Clock, SwitchedOnTwiceKeepsItsPlaceAndTakesTheNewColour) {
    auto session = startHeadless();
    session->clock().setMsOfDay(9 * 60 * kMinute + 30 * kMinute);
    videoScreen().put(0, 73, ' ', 0x1E);
    videoScreen().put(5, 10, ' ', 0x4F);
    ASMCLOCK(1, 0, 73);
    ASMCLOCK(1, 5, 10);
    EXPECT_TRUE(clockInstalled());
    waitOnce();
    EXPECT_EQ(clockCells(*session), " 9 30am");
    EXPECT_EQ(session->backend().attrAt(0, 73), 0x4F);
    EXPECT_EQ(session->backend().rowText(5, 10, 16), "       ");
    ASMCLOCK(0);
}

TEST(Clock, SwitchedOffWritesNothingMore) {
    auto session = startHeadless();
    ASMCLOCK(0);  // off when not on: nothing
    EXPECT_FALSE(clockInstalled());
    ASMCLOCK(1, 0, 73);
    waitOnce();
    ASMCLOCK(0);
    EXPECT_FALSE(clockInstalled());
    videoScreen().write(0, 73, "program", 0x07);
    session->clock().advance(5000);
    waitOnce();
    EXPECT_EQ(clockCells(*session), "program");
    // Whatever the program writes into the cells of a running clock is
    // overwritten at the next tick.
    ASMCLOCK(1, 0, 73);
    waitOnce();
    videoScreen().write(0, 73, "program", 0x07);
    session->clock().advance(60);
    waitOnce();
    EXPECT_NE(clockCells(*session), "program");
    ASMCLOCK(0);
}

// A console reset (a new test session) drops the clock's ticker: the clock
// is off then and comes on again when asked, and switching it off never
// removes a ticker that is not its own.
TEST(Clock, AConsoleResetSwitchesItOff) {
    {
        auto session = startHeadless();
        ASMCLOCK(1, 0, 73);
        EXPECT_TRUE(clockInstalled());
    }
    auto session = startHeadless();
    EXPECT_FALSE(clockInstalled());
    int ran = 0;
    const int other = addWaitTicker([&ran] { ++ran; });
    ASMCLOCK(0);
    session->clock().setMsOfDay(13 * 60 * kMinute + 5 * kMinute);
    ASMCLOCK(1, 0, 73);
    waitOnce();
    EXPECT_GT(ran, 0);
    EXPECT_EQ(clockCells(*session), " 1 05pm");
    ASMCLOCK(0);
    removeWaitTicker(other);
}

}  // namespace
}  // namespace dovrel
