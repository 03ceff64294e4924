// Drawing the desktop's windows active and inactive, repainting the whole
// desktop and switching the current window by number.
//
// A window's frame is its view's data area grown by four rows at the top
// (frame line, status row, column headings, heading separator), one row at
// the bottom and one column on each side. The title sits on the frame's top
// row: " <title>  < Window  n > " in the view's inverse colour, n being the
// selected work area (every drawing path has the window's area selected).
#include "desktop/desktop.h"

#include <algorithm>

#include "desktop/wintable.h"
#include "platform/console/color.h"
#include "platform/console/screen.h"
#include "platform/table/selectedarea.h"
#include "screen/box.h"
#include "ui/display.h"
#include "ui/registry.h"
#include "views/qelviewit.h"

namespace dovrel {

namespace {

// Element k (1-based) of the view's UserSlot array, or NIL.
Value userSlot(const QelViewit& view, size_t k) {
    const Value& s = view.UserSlot;
    if (!s.isArray() || !s.arr || s.arr->size() < k) return Value();
    return (*s.arr)[k - 1];
}

// Evaluates a block element; NIL when the element is not a block.
Value evalSlot(const QelViewit& view, size_t k) {
    Value b = userSlot(view, k);
    if (!b.isBlock() || !b.block) return Value();
    return b.block->eval({});
}

void writeTitle(const QelViewit& view, const FrameRect& f) {
    Value title = evalSlot(view, 1);
    int area = SELECT();
    std::string digit = (area >= 1 && area <= 9) ? std::string(1, static_cast<char>('0' + area)) : "?";
    std::string text = " " + (title.isChar() ? title.s : std::string()) + "  < Window  " + digit + " > ";
    // The title never runs past the frame's top-right corner.
    int room = f.right - (f.left + 1);
    if (room <= 0) return;
    if (static_cast<int>(text.size()) > room) text.resize(static_cast<size_t>(room));
    SETPOS(f.top, f.left + 1);
    DISPOUT(text, view.InverseColor);
}

}  // namespace

FrameRect frameOfView(const QelViewit& view) {
    return {view.TopRow - 4, view.LeftColumn - 1, view.BottomRow + 1, view.RightColumn + 1};
}

void WINDOWFRAM(QelViewit& view) {
    ScreenStateGuard guard;
    FrameRect f = frameOfView(view);
    SETCOLOR(view.StandardColor);
    // A frame below the desktop is pulled up: bottom on the last desktop
    // row, top at MAXROW() - old height (never above row 2).
    if (f.bottom > MAXROW() - 1) {
        f.top = std::max(2, MAXROW() - (f.bottom - f.top));
        f.bottom = MAXROW() - 1;
    }
    if (f.right > MAXCOL()) f.right = MAXCOL();
    view.TopRow = f.top + 4;
    view.LeftColumn = f.left + 1;
    view.BottomRow = f.bottom - 1;
    view.RightColumn = f.right - 1;
    WINBOX(f.top, f.left, f.bottom, f.right, std::nullopt, Frame(4), f.bottom != MAXROW() - 1, false);
    writeTitle(view, f);
    evalSlot(view, 3);
}

void DEHIGHLIGH(std::optional<int> nIn) {
    const int n = nIn.value_or(CURRENT_WI());
    if (n < 1 || n > kWindowSlots || ALIAS(n).empty()) return;
    std::shared_ptr<QelViewit> view = WINOBJ(n);
    if (!view) return;
    ScreenStateGuard guard;
    // The window's own area is selected while it is drawn (its title shows
    // that area's number); the caller's selection comes back afterwards.
    AreaSelection selection(n);
    FrameRect f = frameOfView(*view);
    SETCOLOR(view->StandardColor);
    WINBOX(f.top, f.left, f.bottom, f.right, std::nullopt, Frame(kBoxSingleNoFill), f.bottom != MAXROW() - 1,
           false);
    writeTitle(*view, f);
    view->ShowStatus();
}

void HIGHLIGHTW(std::optional<int> nIn) {
    const int n = nIn.value_or(CURRENT_WI());
    if (n < 1 || n > kWindowSlots) return;
    DBSELECTAR(n);
    WINSTACKUP(n);
    CURRENT_WI(n);
    std::shared_ptr<QelViewit> view = WINOBJ(n);
    if (!view) return;
    WINDOWFRAM(*view);
    view->RefreshAll();
}

void GOTOWIN(int n) {
    if (n < 1 || n > kWindowSlots || WINFILENAM(n).empty()) return;
    DEHIGHLIGH();
    CURRENT_WI(n);
    HIGHLIGHTW(n);
}

void SHOWDESKTO() {
    const int c = CURRENT_WI();
    SHOWBACKGR();
    for (int k = 1; k <= kWindowSlots; ++k) {
        const int w = (c - 1 + k) % kWindowSlots + 1;
        CURRENT_WI(w);
        if (!WINFILENAM(w).empty()) {
            HIGHLIGHTW(w);
            if (k != kWindowSlots) DEHIGHLIGH(w);
        }
    }
}

void OPENDESKTO() {
    WIN_STACK({});
    const int selected = SELECT();
    const int s = (selected >= 1 && selected <= kWindowSlots && !ALIAS().empty()) ? selected : 1;
    bool first = true;
    for (int k = 1; k <= kWindowSlots; ++k) {
        const int w = (s - 1 + k) % kWindowSlots + 1;
        if (ALIAS(w).empty()) continue;
        if (!first) DEHIGHLIGH();
        first = false;
        CURRENT_WI(w);
        DBSELECTAR(w);
        runOpenWindow();
    }
}

}  // namespace dovrel
