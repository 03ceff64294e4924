// The message line of the database commands.
#include "commands/msgline.h"

#include <algorithm>

#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "ui/display.h"
#include "ui/params.h"

namespace dovrel {

int showMessageLine(const std::string& text) {
    ScreenStateGuard state;
    const int r = MAXROW();
    const int width = MAXCOL() + 1;
    // Set before the scroll, so the blanked row takes the message colour too.
    SETCOLOR(MESSAGE_CO());
    SCROLL(r, 0, r, MAXCOL());
    // The cut to the screen width keeps the start column from going negative. In 80 columns a text
    // of 30 starts at column 25, and one of 100 is cut to 80 and starts at 0.
    const std::string shown = text.substr(0, static_cast<size_t>(width));
    const int start = (width - static_cast<int>(shown.size())) / 2;
    SETPOS(r, start);
    DISPOUT(shown);
    return start;
}

void clearMessageLine() {
    ScreenStateGuard state;
    const int r = MAXROW();
    SETCOLOR(MESSAGE_CO());
    SCROLL(r, 0, r, MAXCOL());
}

void messageLineNotice(const std::string& text) {
    ScreenStateGuard state;
    showMessageLine(text);
    SETCURSOR(kCursorNone);
    // Zero means no time limit.
    INKEY(0);
    clearMessageLine();
}

}  // namespace dovrel
