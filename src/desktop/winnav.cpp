// Cycling, zoom, and the interactive move and resize of the current window.
//
// RESIZEWIND works on a frame of its own (the view's data area grown by four
// rows at the top and one row and column elsewhere), drawn as a single-line
// outline over the saved desktop whenever it changes; the window itself is
// repainted only at the end, by the caller.
#include "desktop/winnav.h"

#include <algorithm>
#include <optional>
#include <string>

#include "desktop/desktop.h"
#include "desktop/wintable.h"
#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "screen/box.h"
#include "screen/keybdstat.h"
#include "screen/qelmouse.h"
#include "ui/display.h"
#include "views/qelviewit.h"

namespace dovrel {

namespace {

struct Rect {
    int top, left, bottom, right;
    bool operator==(const Rect&) const = default;
};

// The four arrows ← ↑ ↓ → and the Enter symbol ◄─┘.
const std::string kArrows = "\x1B\x18\x19\x1A";
const std::string kEnterSymbol = "\x11\xC4\xD9";
const std::string kSeven(7, ' ');

const std::string& keyPrompt() {
    static const std::string p =
        " Move:  " + kArrows + kSeven + "Resize:  Shift " + kArrows + kSeven + "Done:  " + kEnterSymbol;
    return p;
}

void rowOnePrompt(const std::string& text) {
    SCROLL(1, 0, 1, MAXCOL());
    QELMESG(text, 1, "Center");
}

void cycle(int direction) {
    const int c = CURRENT_WI();
    DEHIGHLIGH(c);
    int w = c;
    for (int i = 0; i < kWindowSlots; ++i) {
        w = direction > 0 ? w % kWindowSlots + 1 : (w + kWindowSlots - 2) % kWindowSlots + 1;
        if (!WINFILENAM(w).empty()) break;
    }
    HIGHLIGHTW(w);
}

enum class Drag { None, TopLeft, TopRight, BottomLeft, BottomRight, Move };

}  // namespace

void WINNEXT() { cycle(1); }
void WINPREV() { cycle(-1); }

bool ZOOMISFULL() {
    if (!WINDOW_ACT()) return false;
    std::shared_ptr<QelViewit> v = WINOBJ();
    if (!v) return false;
    return v->TopRow != WINTOP() + 4 || v->LeftColumn != WINLEFT() + 1 || v->BottomRow != WINBOTTOM() - 1 ||
           v->RightColumn != WINRIGHT() - 1;
}

void WINZOOM() {
    std::shared_ptr<QelViewit> v = WINOBJ();
    if (!v) return;
    if (!ZOOMISFULL()) {
        // The frame covers the whole desktop; the normal frame is kept.
        v->TopRow = 6;
        v->LeftColumn = 1;
        v->BottomRow = MAXROW() - 2;
        v->RightColumn = MAXCOL() - 1;
        HIGHLIGHTW();
    } else {
        v->TopRow = WINTOP() + 4;
        v->LeftColumn = WINLEFT() + 1;
        v->BottomRow = WINBOTTOM() - 1;
        v->RightColumn = WINRIGHT() - 1;
        SHOWDESKTO();
    }
}

void WINRESIZE() {
    std::shared_ptr<QelViewit> v = WINOBJ();
    if (!v) return;
    RESIZEWIND(*v);
    SHOWDESKTO();
}

void RESIZEWIND(QelViewit& view) {
    QelMouse& mouse = MOUSESYS();
    ScreenStateGuard state;
    const int maxRow = MAXROW(), maxCol = MAXCOL();
    ScreenRegion barRow(1, 0, 1, maxCol);
    ScreenRegion desktop(2, 0, maxRow, maxCol);
    int row = mouse.Row(), col = mouse.Column();
    SETCOLOR(view.InverseColor);
    rowOnePrompt(keyPrompt());

    Rect f{view.TopRow - 4, view.LeftColumn - 1, view.BottomRow + 1, view.RightColumn + 1};
    std::optional<Rect> drawn;
    Drag mode = Drag::None;
    int offset = 0;
    for (;;) {
        if (!drawn || *drawn != f) {
            mouse.Hide();
            desktop.show();
            DISPBOX(f.top, f.left, f.bottom, f.right, kBoxSingleNoFill);
            mouse.Show();
            drawn = f;
        }
        const int height = f.bottom - f.top, width = f.right - f.left;

        if (mouse.Button() == 0) {
            if (mode != Drag::None) break;  // the button was released
            mouse.MouseRead();
            row = mouse.Row();
            col = mouse.Column();
        }

        if (const int key = mouse.Ascii(); key != 0) {
            if (key == kKeyEsc || key == kKeyEnter) break;  // Esc keeps the changes too
            const bool shift = KEYBD_STAT(0) == 1 || KEYBD_STAT(1) == 1;
            if (!shift) {
                // The whole frame moves one cell.
                if (key == kKeyUp && f.top > 2)
                    --f.top, --f.bottom;
                else if (key == kKeyDown && f.bottom < maxRow - 1)
                    ++f.top, ++f.bottom;
                else if (key == kKeyLeft && f.left > 0)
                    --f.left, --f.right;
                else if (key == kKeyRight && f.right < maxCol)
                    ++f.left, ++f.right;
            } else {
                // The bottom and right edges move; the shifted keypad digits
                // do the same.
                if ((key == kKeyUp || key == '8') && f.bottom - 6 > f.top)
                    --f.bottom;
                else if ((key == kKeyDown || key == '2') && f.bottom < maxRow - 1)
                    ++f.bottom;
                else if ((key == kKeyLeft || key == '4') && f.right > f.left + 21)
                    --f.right;
                else if ((key == kKeyRight || key == '6') && f.right < maxCol)
                    ++f.right;
            }
            continue;
        }

        if (mouse.Button() != 1) break;  // right or both buttons
        if (mode != Drag::None) {
            // Input that has ended for good (a test script used up) can never
            // release the button: the drag ends where it stands.
            if (const Backend* b = currentBackend(); b && b->inputExhausted() && mouseState().buttons != 0) break;
            mouse.Update();
            row = mouse.Row();
            col = mouse.Column();
            switch (mode) {
                case Drag::TopLeft:
                    if (row <= f.bottom - 6 && col <= f.right - 30 && row > 1)
                        f.top = std::max(2, row), f.left = col;
                    break;
                case Drag::TopRight:
                    if (row <= f.bottom - 6 && col >= f.left + 30 && row > 1)
                        f.top = std::max(2, row), f.right = col;
                    break;
                case Drag::BottomLeft:
                    if (row >= f.top + 6 && col <= f.right - 30 && row < maxRow)
                        f.bottom = std::min(row, maxRow - 1), f.left = col;
                    break;
                case Drag::BottomRight:
                    if (row >= f.top + 6 && col >= f.left + 30 && row < maxRow)
                        f.bottom = std::min(row, maxRow - 1), f.right = col;
                    break;
                case Drag::Move:
                    if (row <= maxRow - 1 - height && col - offset >= 0 && col - offset + width <= maxCol &&
                        row > 1) {
                        f.top = row;
                        f.bottom = row + height;
                        f.left = col - offset;
                        f.right = f.left + width;
                    }
                    break;
                case Drag::None: break;
            }
            continue;
        }

        // A left press with no drag yet: what it grabs decides the drag.
        if (row == f.top && col == f.left)
            mode = Drag::TopLeft;
        else if (row == f.top && col == f.right)
            mode = Drag::TopRight;
        else if (row == f.bottom && col == f.left)
            mode = Drag::BottomLeft;
        else if (row == f.bottom && col == f.right)
            mode = Drag::BottomRight;
        else if (row == f.top && col > f.left && col < f.right) {
            mode = Drag::Move;
            offset = col - f.left;
        } else {
            break;
        }
        rowOnePrompt((mode == Drag::Move ? " Move:  " : " Resize:  ") + kArrows + kSeven +
                     "Done:  Release Mouse Button");
        mouse.Show();
    }

    mouse.Hide();
    view.TopRow = f.top + 4;
    view.LeftColumn = f.left + 1;
    view.BottomRow = f.bottom - 1;
    view.RightColumn = f.right - 1;
    WINTOP(CURRENT_WI(), f.top);
    WINLEFT(CURRENT_WI(), f.left);
    WINBOTTOM(CURRENT_WI(), f.bottom);
    WINRIGHT(CURRENT_WI(), f.right);
    desktop.keep();  // the caller redraws the desktop for the new frame
    barRow.restore();
}

}  // namespace dovrel
