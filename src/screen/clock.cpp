// The on-screen clock as a console wait ticker.
#include "screen/clock.h"

#include <cstdint>
#include <memory>

#include "platform/console/clock.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "screen/box.h"

namespace dovrel {

namespace {

// Timer ticks in a day: 24 hours at 1193180/65536 ticks a second.
constexpr uint32_t kTicksPerDay = 0x1800B0;
constexpr int kBlinkTicks = 9;

struct ClockState {
    bool installed = false;
    int row = 0, column = 0;
    uint8_t attribute = 0;
    char separator = ':';
    int counter = 8;         // ticks since the last separator change
    uint32_t lastTicks = 0;  // the tick count at the last update
    std::string text = "      m";
    int tickerId = -1;
    // Alive while the console holds our ticker: a console reset drops its
    // tickers, and then the clock counts as off (and the id may since have
    // gone to another ticker, so it is never removed blindly).
    std::weak_ptr<int> alive;
};

ClockState& cs() {
    static ClockState s;
    if (s.installed && s.alive.expired()) s.installed = false;
    return s;
}

// Brings the separator and the text up to date with the timer and writes
// the seven cells.
void clockTick() {
    ClockState& s = cs();
    if (!s.installed) return;
    const uint32_t now = timerTicks();
    uint32_t elapsed = now >= s.lastTicks ? now - s.lastTicks : now + kTicksPerDay - s.lastTicks;
    if (elapsed > kTicksPerDay) elapsed %= kTicksPerDay;
    s.lastTicks = now;
    const uint32_t total = static_cast<uint32_t>(s.counter) + elapsed;
    if ((total / kBlinkTicks) % 2 == 1) s.separator = s.separator == ':' ? ' ' : ':';
    s.counter = static_cast<int>(total % kBlinkTicks);
    const int64_t ms = consoleClock().msOfDay();
    s.text = clockText(static_cast<int>(ms / 60000), s.separator);
    CellScreen& screen = videoScreen();
    for (int i = 0; i < 7; ++i)
        screen.put(s.row, s.column + i, static_cast<uint8_t>(s.text[static_cast<size_t>(i)]), s.attribute);
}

}  // namespace

std::string clockText(int minutesOfDay, char separator) {
    int m = minutesOfDay % 1440;
    if (m < 0) m += 1440;
    const int hours = m / 60, minutes = m % 60;
    int h12 = hours % 12;
    if (h12 == 0) h12 = 12;
    std::string t(7, ' ');
    t[0] = h12 >= 10 ? '1' : ' ';
    t[1] = static_cast<char>('0' + h12 % 10);
    t[2] = separator;
    t[3] = static_cast<char>('0' + minutes / 10);
    t[4] = static_cast<char>('0' + minutes % 10);
    t[5] = hours < 12 ? 'a' : 'p';
    t[6] = 'm';
    return t;
}

void ASMCLOCK(int on, int row, int column) {
    ClockState& s = cs();
    if (on != 0) {
        SETPOS(row, column);
        s.attribute = static_cast<uint8_t>(GETATTR(row, column));
        if (s.installed) return;
        s.row = row;
        s.column = column;
        s.separator = ':';
        s.counter = 8;
        s.text = "      m";
        // One tick is due at once, so the first wait shows the clock.
        const uint32_t now = timerTicks();
        s.lastTicks = now == 0 ? kTicksPerDay - 1 : now - 1;
        s.installed = true;
        auto token = std::make_shared<int>(0);
        s.alive = token;
        s.tickerId = addWaitTicker([token] { clockTick(); });
    } else if (s.installed) {
        s.installed = false;
        removeWaitTicker(s.tickerId);
        s.tickerId = -1;
        s.alive.reset();
    }
}

bool clockInstalled() { return cs().installed; }

}  // namespace dovrel
