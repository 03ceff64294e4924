// QEL_K_WAIT: key reading with the lone-Alt report.
//
// The Alt state is bit 3 of the keyboard flag word (KEYBD_STAT).
// While it waits the routine sleeps on the console's own wait (INKEY with a
// short time-out), so the screen is presented and the clock keeps ticking.
#include "screen/kwait.h"

#include <algorithm>

#include "platform/console/backend.h"
#include "platform/console/clock.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "screen/keybdstat.h"

namespace dovrel {

namespace {

constexpr double kPollSeconds = 0.05;
constexpr int64_t kReleaseWaitMs = 1000;

bool altDown() { return KEYBD_STAT(3) != 0; }

// True when the input can never change again (a test script used up), so a
// wait for Alt to be released must not spin for ever.
bool inputFrozen() {
    Backend* b = currentBackend();
    return b == nullptr || b->inputExhausted();
}

}  // namespace

int QEL_K_WAIT(std::optional<double> seconds) {
    int result = 0;
    const double start = SECONDS();
    bool once = !seconds || *seconds < 0;
    for (;;) {
        pollInput();
        bool alt = altDown();
        int key = INKEY();
        if (alt || key != 0) {
            if (alt && key == 0) {
                result = kKeyAltAlone;
                // Alt held: an Alt combination read meanwhile replaces the
                // lone-Alt answer.
                while (altDown() && key == 0 && !inputFrozen()) key = INKEY(kPollSeconds);
                if (key != 0) result = key;
            } else {
                result = key;
            }
            break;
        }
        if (once) break;
        if (*seconds != 0) {
            double elapsed = SECONDS() - start;
            if (elapsed < 0) elapsed += 86400.0;  // past midnight
            if (elapsed > *seconds) break;
            double left = *seconds - elapsed;
            key = INKEY(std::max(0.01, std::min(kPollSeconds, left)));
        } else {
            key = INKEY(kPollSeconds);
        }
        if (key != 0) {
            result = key;
            break;
        }
        if (inputFrozen() && *seconds == 0) {
            // Nothing can arrive any more: a wait without limit ends the run
            // the same way the console's own unlimited wait does.
            INKEY(0.0);
        }
    }
    // Wait for Alt to be released. A terminal without modifier-only reports
    // may keep the Alt bit of the last key until the next event, so the wait
    // is bounded rather than trusted to end.
    const int64_t until = consoleClock().nowMs() + kReleaseWaitMs;
    while (altDown() && !inputFrozen() && consoleClock().nowMs() < until) {
        consoleClock().sleepMs(10);
        pollInput();
    }
    return result;
}

}  // namespace dovrel
