// QELPOPUP, TELL_MESG and ALERT: boxes that tell or ask and then give the
// screen back as they found it.
#include "ui/popup.h"

#include <algorithm>
#include <cctype>

#include "platform/console/color.h"
#include "platform/console/input.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "screen/box.h"
#include "ui/display.h"
#include "ui/params.h"
#include "ui/utils.h"
#include "platform/files/text.h"

namespace dovrel {

namespace {

// Splits an over-long line into pieces of at most width characters, so that
// nothing of an alert's message is lost off the screen.
void wrapInto(std::vector<std::string>& out, const std::string& line, size_t width) {
    // A width of 0 must leave here, since the loop below would never advance. An empty line leaves
    // here too and stays as one blank line; the loop would push nothing for it.
    if (line.size() <= width || width == 0) {
        out.push_back(line);
        return;
    }
    for (size_t at = 0; at < line.size(); at += width) out.push_back(line.substr(at, width));
}

}  // namespace

int QELPOPUP(const std::string& text, const std::optional<std::string>& colour, std::optional<int> margin,
             const std::function<int()>& wait) {
    // Declared before the region, so it is destroyed after it: the covered cells come back first,
    // then the colour and the cursor.
    ScreenStateGuard state;
    SETCURSOR(kCursorNone);
    if (colour) SETCOLOR(*colour);
    const int m = std::max(0, margin.value_or(1));

    std::vector<std::string> lines = STRTOARRAY(text, kPopupLineBreak);
    size_t width = 0;
    for (const auto& l : lines) width = std::max(width, l.size());
    // A line wider than the screen is cut to what the box can hold.
    const size_t maxWidth = static_cast<size_t>(std::max(1, MAXCOL() - 2 * m - 3));
    // With MAXCOL() 79 and margin 1 the limit is 74. Then left is 2, the frame spans columns 0 to
    // 77, and the region saved for the shadow ends exactly at column 79.
    width = std::min(width, maxWidth);
    for (auto& l : lines) l = padCentre(l, width);
    const int n = static_cast<int>(lines.size());
    const int w = static_cast<int>(width);

    // With MAXROW() 24 and three lines, top is 10: the text takes rows 10 to 12 and the frame rows
    // 9 and 13.
    const int top = (MAXROW() - n) / 2;
    const int left = (MAXCOL() - w) / 2;
    int result = 0;
    {
        // Reaches one row below and two columns right of the frame, so the shadow is saved and put
        // back as well.
        ScreenRegion region(top - 1, left - 1 - m, top + n + 1, left + w + 2 + m);
        WINBOX(top - 1, left - 1 - m, top + n, left + w + m, std::nullopt, Frame(5), true, false);
        for (int i = 1; i <= n; ++i) {
            SETPOS(top - 1 + i, left);
            DISPOUT(lines[static_cast<size_t>(i - 1)]);
        }
        // Runs inside the block, while the box is still up; the result is kept outside it, so the
        // screen is restored before the return.
        result = wait ? wait() : INKEY(0);
    }
    return result;
}

void TELL_MESG(const std::string& text) {
    ScreenStateGuard state;
    ScreenRegion region(3, 10, 6, 69);
    clearTypeahead();
    SETCOLOR(POPUP_COLO());
    WINBOX(3, 10, 5, 67, std::nullopt, Frame(4), true, false);
    QELMESG(text, 4, "center,10,67", std::nullopt, 0.0);
}

void TELL_MESG(const std::string& text, const std::string& detail) {
    ScreenStateGuard state;
    ScreenRegion region(3, 10, 7, 69);
    clearTypeahead();
    SETCOLOR(POPUP_COLO());
    WINBOX(3, 10, 6, 67, std::nullopt, Frame(4), true, false);
    // The detail is drawn first because the question's call below, with its 0.0 wait, holds until
    // a key comes. In the other order the detail would appear only after the answer.
    QELMESG(detail, 5, "center,10,67");
    QELMESG(text, 4, "center,10,67", std::nullopt, 0.0);
}

int ALERT(const std::string& message, const std::vector<std::string>& choicesIn,
          const std::optional<std::string>& colour) {
    std::vector<std::string> choices = choicesIn.empty() ? std::vector<std::string>{"Ok"} : choicesIn;
    const std::string colours = colour.value_or(POPUP_COLO());
    ScreenStateGuard state;
    SETCURSOR(kCursorNone);
    SETCOLOR(colours);
    // The buttons are written cell by cell with explicit attributes, so entry 0 of the colour text
    // serves the idle buttons and entry 1 the current one.
    const uint8_t normal = colorSpecAttr(colours, 0, 0x07);
    const uint8_t selected = colorSpecAttr(colours, 1, 0x70);

    // Message lines, cut at ";" and wrapped to the screen.
    const size_t maxInner = static_cast<size_t>(std::max(10, MAXCOL() - 7));
    std::vector<std::string> lines;
    for (const std::string& l : STRTOARRAY(message, ";")) wrapInto(lines, l, maxInner);
    // Leaves room for the frame, the blank row, the buttons and the shadow: MAXROW() 24 allows 18
    // lines, giving a box 22 rows high. Further lines are dropped.
    const size_t maxLines = static_cast<size_t>(std::max(1, MAXROW() - 6));
    if (lines.size() > maxLines) lines.resize(maxLines);

    std::vector<std::string> labels;
    size_t buttonsWidth = 0;
    for (const auto& c : choices) {
        labels.push_back(" " + c + " ");
        buttonsWidth += labels.back().size();
    }
    // Two blanks between neighbours: "Yes" and "No" become 5 and 4 cells, 11 in all. The
    // subtraction cannot wrap, as an empty list has already become "Ok".
    buttonsWidth += 2 * (labels.size() - 1);
    buttonsWidth = std::min(buttonsWidth, maxInner);

    size_t inner = buttonsWidth;
    for (const auto& l : lines) inner = std::max(inner, l.size());
    const int w = static_cast<int>(inner) + 4;         // two blanks each side
    const int h = static_cast<int>(lines.size()) + 4;  // frame, lines, blank, buttons
    const int top = std::max(0, (MAXROW() + 1 - h) / 2);
    const int left = std::max(0, (MAXCOL() + 1 - w) / 2);
    const int bottom = top + h - 1, right = left + w - 1;

    ScreenRegion region(top, left, bottom + 1, right + 2);
    WINBOX(top, left, bottom, right, std::nullopt, Frame(2), true, false);
    for (size_t i = 0; i < lines.size(); ++i) {
        SETPOS(top + 1 + static_cast<int>(i), left + 2);
        DISPOUT(padCentre(lines[i], inner));
    }
    const int buttonRow = bottom - 1;
    std::vector<int> buttonCols;
    // Centres the row of buttons. With inner 30, left 23 and the 11 cells of "Yes" and "No", the
    // buttons start at columns 34 and 41. The same columns serve the drawing and the click test.
    int col = left + 2 + static_cast<int>((inner - buttonsWidth) / 2);
    for (const auto& l : labels) {
        buttonCols.push_back(col);
        col += static_cast<int>(l.size()) + 2;
    }

    CellScreen& scr = videoScreen();
    size_t current = 0;
    for (;;) {
        // Redrawn on each pass, so a change of current shows before the next wait.
        for (size_t i = 0; i < labels.size(); ++i) {
            int at = buttonCols[i];
            for (char c : labels[i]) {
                // Buttons wider than the box are clipped here, keeping the right frame intact.
                if (at > right - 1) break;
                scr.put(buttonRow, at++, static_cast<uint8_t>(c), i == current ? selected : normal);
            }
        }
        // A click on a button chooses it; other clicks are ignored.
        waitKeyOrButton(0);
        if (mouseState().pressPending) {
            // Copied first, because the position and buttons are still needed once the press has
            // been taken.
            const MouseState m = mouseState();
            takeMousePress();
            if ((m.pressButtons & kMouseLeft) && m.pressRow == buttonRow) {
                // Each button covers its label with both blanks; a click in the gap between two
                // buttons matches none.
                for (size_t i = 0; i < labels.size(); ++i)
                    if (m.pressCol >= buttonCols[i] &&
                        m.pressCol < buttonCols[i] + static_cast<int>(labels[i].size()))
                        return static_cast<int>(i) + 1;
            }
            continue;
        }
        int key;
        // The wait can also end because of the mouse, so a key is not certain to be there.
        // INKEY(0) is called only when one is queued.
        if (NEXTKEY() == 0) {
            // A button still held from an earlier click: let time pass (a key
            // typed meanwhile is taken as usual).
            key = INKEY(0.05);
            if (key == 0) continue;
        } else {
            key = INKEY(0);
        }
        if (key == kKeyEsc) return 0;
        if (key == kKeyEnter) return static_cast<int>(current) + 1;
        if (key == kKeyLeft || key == kKeyShiftTab || key == kKeyUp) {
            // Wraps by hand: current is unsigned, so stepping below 0 would give a huge index.
            current = current == 0 ? labels.size() - 1 : current - 1;
        } else if (key == kKeyRight || key == kKeyTab || key == kKeyDown) {
            current = (current + 1) % labels.size();
        } else if (key > 0 && key < 256) {
            int up = std::toupper(key);
            for (size_t i = 0; i < choices.size(); ++i) {
                std::string t = trimBlanks(choices[i]);
                // The first match wins: with "Save" and "Skip", S always answers 1. Trimming lets
                // a choice with leading blanks still answer to its letter.
                if (!t.empty() && std::toupper(static_cast<unsigned char>(t[0])) == up)
                    return static_cast<int>(i) + 1;
            }
        }
    }
}

}  // namespace dovrel
