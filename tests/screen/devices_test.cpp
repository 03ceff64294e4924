// REVERSE, STOPWATCH, PAUSE, PUTCHAR and KEYBD_STAT on the headless console.
#include "screen/devices.h"

#include <gtest/gtest.h>

#include "platform/console/backend.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "screen/keybdstat.h"

namespace dovrel {
namespace {

// Compares small console routines with tables of expected values and with a scripted headless
// session. The session's clock is under the test's control and its input events are queued, so
// waits and key states repeat exactly. REVERSE depends on the SETBLINK setting made before it, and
// KEYBD_STAT on the last event taken from the queue, so the order of calls matters.
TEST(Devices, ReverseSwapsColoursAndStaysVisible) {
    auto session = startHeadless();
    struct Case {
        bool blink;
        int attr, want;
    } cases[] = {
        {false, 7, 112},    {false, 112, 7},     {false, 0, 112},     {false, 119, 112},
        {false, 17, 10},    {false, 0x1E, 0xE1}, {false, 0x88, 0x81}, {false, 0xFF, 0xF8},
        {true, 0x1E, 0x61}, {true, 0x8F, 0x78},  {true, 7, 112},      {true, 0x77, 112},
    };
    for (const auto& c : cases) {
        // Normally the two hex digits swap, 0x1E to 0xE1; with blinking on, the top bit is cleared
        // as well, giving 0x61. Equal digits would leave the text invisible, so 0x11 becomes 0x0A.
        SETBLINK(c.blink);
        EXPECT_EQ(REVERSE(c.attr), c.want) << "attribute " << c.attr << " blink " << c.blink;
    }
}

// A start later than now means midnight has passed, so a day of 86400 seconds is added: 1 - 86399
// + 86400 = 2. Equal times give 0.
TEST(Devices, StopwatchAcrossMidnight) {
    struct Case {
        double start, now, want;
        // clang-format off
    } cases[] = {
        {86399, 1, 2}, {10, 12.5, 2.5}, {5, 5, 0}, {86399.5, 0.25, 0.75},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(STOPWATCH(c.start, c.now), c.want) << c.start << " -> " << c.now;
}

TEST(Devices, PauseWaitsOnTheConsoleClock) {
    auto session = startHeadless();
    ManualClock& clock = session->clock();
    struct Case {
        double seconds;
        int64_t minMs, maxMs;
    } cases[] = {{0.5, 500, 520}, {0.1, 100, 120}, {0, 0, 0}, {-3, 0, 0}};
    for (const auto& c : cases) {
        const int64_t before = clock.nowMs();
        PAUSE(c.seconds);
        const int64_t took = clock.nowMs() - before;
        EXPECT_GE(took, c.minMs) << c.seconds;
        EXPECT_LE(took, c.maxMs) << c.seconds;
    }
    // Across midnight the pause still ends on time.
    clock.setMsOfDay(86400000 - 200);
    // Read after the clock was moved to 200 ms before midnight; the pause ends 300 ms into the
    // next day.
    const int64_t before = clock.nowMs();
    PAUSE(0.5);
    EXPECT_GE(clock.nowMs() - before, 500);
    EXPECT_LE(clock.nowMs() - before, 520);
}

TEST(Devices, PutcharChangesOnlyTheCharacter) {
    auto session = startHeadless();
    videoScreen().put(3, 4, 'a', 0x1E);
    SETPOS(10, 20);
    PUTCHAR(3, 4, "xyz");
    EXPECT_EQ(videoScreen().at(3, 4), (Cell{'x', 0x1E}));
    PUTCHAR(3, 4, uint8_t{0xB1});
    EXPECT_EQ(videoScreen().at(3, 4), (Cell{0xB1, 0x1E}));
    PUTCHAR(3, 4, "");
    EXPECT_EQ(videoScreen().at(3, 4).ch, ' ');
    EXPECT_EQ(ROW(), 10);
    EXPECT_EQ(COL(), 20);
    PUTCHAR(-1, 0, "x");
    PUTCHAR(0, 80, "x");
    PUTCHAR(25, 0, "x");  // outside: nothing, and no crash
    // A column clamped from 80 to 79 would have left an 'x' here.
    EXPECT_EQ(videoScreen().at(0, 79).ch, ' ');
}

TEST(Devices, KeyboardStatusFollowsTheKeyRead) {
    auto session = startHeadless();
    session->backend().key(kKeyUp, kFlagLeftShift);
    session->backend().key(kKeyUp, kFlagRightShift | kFlagCtrl);
    session->backend().key(kKeyUp, 0);
    session->backend().setFlags(kFlagAlt);
    // Each key carries its own flags, and KEYBD_STAT sees those of the key just read, not of the
    // ones still queued.
    EXPECT_EQ(INKEY(), kKeyUp);
    EXPECT_EQ(KEYBD_STAT(0), 0);
    EXPECT_EQ(KEYBD_STAT(1), 1);
    EXPECT_EQ(KEYBD_STAT(), 0);
    EXPECT_EQ(INKEY(), kKeyUp);
    EXPECT_EQ(KEYBD_STAT(0), 1);
    EXPECT_EQ(KEYBD_STAT(1), 0);
    EXPECT_EQ(KEYBD_STAT(2), 1);
    EXPECT_EQ(KEYBD_STAT(Value()), 1);          // missing: bit 0
    EXPECT_EQ(KEYBD_STAT(Value::chr("3")), 1);  // not a number: bit 0
    EXPECT_EQ(INKEY(), kKeyUp);
    EXPECT_EQ(KEYBD_STAT(0) + KEYBD_STAT(1) + KEYBD_STAT(2), 0);
    EXPECT_EQ(KEYBD_STAT(3), 0);
    pollInput();  // the Alt report
    EXPECT_EQ(KEYBD_STAT(3), 1);
    EXPECT_EQ(KEYBD_STAT(Value::num(3)), 1);
    // The result is not just 0 or 1: -1 comes back as -1, while 16 and -7 give 0.
    EXPECT_EQ(KEYBD_STAT(-1), -1);
    EXPECT_EQ(KEYBD_STAT(16), 0);
    EXPECT_EQ(KEYBD_STAT(-7), 0);
}

}  // namespace
}  // namespace dovrel
