// Passing notices on the message line (the dropped-paste notice among
// them). One may be shown from inside a key read, so it only draws: it never waits, and it takes itself away on
// the console's wait ticker once its time is up.
#include "ui/pastenotice.h"

#include <string>

#include "platform/console/clock.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "platform/console/settings.h"
#include "ui/display.h"
#include "ui/params.h"

namespace dovrel {

namespace {

constexpr int64_t kShownMs = 3000;

struct Notice {
    int ticker = 0;  // the wait ticker that takes the notice away (0: none)
    int row = -1;
    std::string under;  // the message line as it was before the notice
    std::string shown;  // the message line with the notice
    int64_t until = 0;
};

Notice& notice() {
    static Notice n;
    return n;
}

void takeAway() {
    Notice& n = notice();
    if (n.ticker) removeWaitTicker(n.ticker);
    n.ticker = 0;
    // Only the notice's own cells go: a line redrawn since stays as it is.
    if (n.row == MAXROW() && SAVESCREEN(n.row, 0, n.row, MAXCOL()) == n.shown)
        RESTSCREEN(n.row, 0, n.row, MAXCOL(), n.under);
    n.row = -1;
}

void show(const std::string& text, bool ring) {
    Notice& n = notice();
    if (n.ticker) takeAway();
    n.row = MAXROW();
    n.under = SAVESCREEN(n.row, 0, n.row, MAXCOL());
    {
        ScreenStateGuard state;
        SETCOLOR(MESSAGE_CO());
        SCROLL(n.row, 0, n.row, MAXCOL());
        QELMESG(text, n.row, "center");
    }
    n.shown = SAVESCREEN(n.row, 0, n.row, MAXCOL());
    n.until = consoleClock().nowMs() + kShownMs;
    n.ticker = addWaitTicker([] {
        if (consoleClock().nowMs() >= notice().until) takeAway();
    });
    if (ring && SET(kSetBell).logic()) bell();
}

}  // namespace

void installPasteNotice() {
    notice() = Notice{};
    setPasteRefusedHandler([] { show(kMsgPasteDropped, true); });
}

void showPassingNotice(const std::string& text, bool bell) { show(text, bell); }

}  // namespace dovrel
