// A test helper for the terminal end-to-end tests: runs the real terminal
// back end and writes every key code, its keyboard flags and every mouse
// change on the screen, one line each, newest at the bottom, so that a
// script driving a terminal can read what the decoder made of its input.
//
// Lines: "key <code> flags <flags>", "press <row> <col> <buttons>",
// "mouse <row> <col> <buttons>". Row 0 reads "keyecho ready". Three '!'
// keys in a row end the program, which gives the terminal back.
#include <cstdio>
#include <deque>
#include <string>

#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "platform/console/terminal.h"

using namespace dovrel;

namespace {

std::deque<std::string> lines;

void show(const std::string& line) {
    lines.push_back(line);
    while (static_cast<int>(lines.size()) > MAXROW()) lines.pop_front();
    CellScreen& s = videoScreen();
    s.fill(1, 0, MAXROW(), MAXCOL(), ' ', 0x07);
    int row = 1;
    for (const auto& l : lines) s.write(row++, 0, l, 0x07);
}

}  // namespace

int main() {
    std::unique_ptr<TerminalSession> term;
    try {
        term = startTerminal();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "keyecho: %s\n", e.what());
        return 2;
    }
    videoScreen().fill(0, 0, MAXROW(), MAXCOL(), ' ', 0x07);
    videoScreen().write(0, 0, "keyecho ready", 0x07);
    int bangs = 0;
    uint64_t presses = mouseState().pressCount;
    int row = -1, col = -1, buttons = -1;
    char buf[96];
    while (bangs < 3) {
        const int k = INKEY(0.05);
        const MouseState& m = mouseState();
        if (m.pressCount != presses) {
            presses = m.pressCount;
            std::snprintf(buf, sizeof buf, "press %d %d %d", m.pressRow, m.pressCol, m.pressButtons);
            show(buf);
            takeMousePress();
        }
        if (m.row != row || m.col != col || m.buttons != buttons) {
            row = m.row;
            col = m.col;
            buttons = m.buttons;
            std::snprintf(buf, sizeof buf, "mouse %d %d %d", row, col, buttons);
            show(buf);
        }
        if (k != 0) {
            bangs = k == '!' ? bangs + 1 : 0;
            std::snprintf(buf, sizeof buf, "key %d flags %u", k, keyboardFlags());
            show(buf);
        }
    }
    term->restore();
    return 0;
}
