// PAUSE, STOPWATCH, PUTCHAR and REVERSE.
#include "screen/devices.h"

#include <algorithm>
#include <cmath>

#include "platform/console/clock.h"
#include "platform/console/screen.h"

namespace dovrel {

// PAUSE measures its wait with STOPWATCH over seconds-of-day readings, so it can cross midnight;
// the character and attribute helpers work on one cell or value per call.
void PAUSE(double seconds) {
    if (!(seconds > 0)) return;  // also NaN
    // The loop ends only when elapsed exceeds the limit, and elapsed stays below 86400, so a
    // longer wait would never end.
    if (seconds > 86399.0) seconds = 86399.0;
    Clock& clock = consoleClock();
    const double start = SECONDS();
    for (;;) {
        const double elapsed = STOPWATCH(start, SECONDS());
        if (elapsed > seconds) return;
        // SECONDS() counts hundredths: sleep to just past the next step.
        const double left = seconds - elapsed;
        clock.sleepMs(std::max<int64_t>(1, static_cast<int64_t>(std::ceil(left * 1000.0)) + 1));
    }
}

double STOPWATCH(double start, double now) {
    // From 86390 to 5, now becomes 86405 and the result is 15.
    if (start > now) now += 86400.0;
    return now - start;
}

void PUTCHAR(int row, int column, uint8_t character) {
    CellScreen& s = videoScreen();
    if (s.inside(row, column)) s.putChar(row, column, character);
}

void PUTCHAR(int row, int column, std::string_view character) {
    PUTCHAR(row, column, character.empty() ? static_cast<uint8_t>(' ') : static_cast<uint8_t>(character[0]));
}

int REVERSE(int attribute) {
    attribute &= 0xFF;
    int r = (attribute % 16) * 16 + attribute / 16;
    // With blinking on, attribute 15 swaps to 240 and drops to 112.
    if (SETBLINK() && r > 127) r -= 128;
    if (r == 0 || r == 128 || r == 119) r = 112;
    // Equal halves swap to themselves: 17 stays 17, then becomes 10.
    if (r == attribute) r -= 7;
    return r;
}

}  // namespace dovrel
