// The program's spine: start-up, the event loop, command dispatch and
// shut-down, the key map, the mouse hit map and the greying of the menu bar
// around modal commands.
//
// Start-up prepares the console, sorts the command-line words into the
// parameter slots, reads the configuration file, sets the display mode and
// palettes, paints the title line, the desktop and the menu bar, and types
// the start-up keystrokes for a table and an index. Each turn of the loop
// reads one key or mouse button, offers it to the menu bar, then to the
// mouse hit map, then to the key map, and dispatches the resulting command
// identifier. Shut-down gives back the row count and blink setting found at
// start-up, sets the default colour and shows the cursor.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/files/onexit.h"

namespace dovrel {

class QelBar;

// Runs the whole program with up to five command-line words (further words
// are not looked at). Returns when the user chooses Exit, or, on the
// headless test back end, when the key script is exhausted (the shut-down
// steps run in both cases).
void MAIN(const std::vector<std::string>& words);

// The palettes of a run's display switches: the monochrome palette of the
// desktop-wide colours and of the nine windows (COLORSETUP, wantsMonochrome)
// and the menu bar's "/C1".."/C4" palette.
void startupColours(const std::string& switches);

// Key code -> command identifier (0 when the key means nothing here), from
// the key map below. Alt-F1 shows the memory report and gives -30.
int KEYBOARDEV(std::optional<int> key = std::nullopt);

// The key map of the main loop: which command each key gives. A letter is
// held in upper case and stands for both cases.
struct KeyBinding {
    int key;
    int command;
};
// The bindings in force: the program's own, then any added by bindKey.
const std::vector<KeyBinding>& keyBindings();
// Binds a key to a command identifier, in place of any binding it had. The
// program's own keys are written in the map itself (eventloop.cpp); this is
// for a module or a test that brings a key of its own.
void bindKey(int key, int command);
// The program's own bindings again (resetCommandSet, shell/modules.h).
void resetKeyBindings();

// The mouse's last Row, Column and Button -> command identifier; clicks on
// the current window's data area move its highlight, clicks on another
// window's frame make it current (both give 0).
int MOUSEEVENT();

// Said on the message line, in passing, for a command that needs a table
// while no table window is active.
inline constexpr const char* kMsgNoTable = "No table is open: F opens one";

// Dispatches a command identifier (absent counts as 0). A command that
// needs an active table window, given while there is none, is not run:
// kMsgNoTable says why.
void EVENTPROCE(std::optional<int> id = std::nullopt);

// The one menu bar of the run, created from G_MENU on first use.
QelBar& MENUSYS();
// Drops the menu bar (a fresh start, used by MAIN and by tests).
void resetMenuSys();

// All top-level bar prompts inactive / active, then the bar is redrawn.
void GRAYBAR();
void UNGRAYBAR();

// Runs fn with the bar greyed; the bar is restored however fn ends.
template <class Fn>
void withGreyedBar(Fn&& fn) {
    GRAYBAR();
    auto restore = onExit([] {
        try {
            UNGRAYBAR();
        } catch (...) {
        }
    });
    fn();
}

// The memory report of Alt-F1: a box of memory figures, wait for a key, then
// the desktop and every window repainted.
void MEMREPORT();

}  // namespace dovrel
