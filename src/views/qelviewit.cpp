// QelViewit: movement, drawing and status of the generic scrolling view.
//
// Every move of the source goes through dvSkipblock, which keeps the end
// flags and status; every movement method ends in Settle (or, for End, its
// own short ending), so the view is settled when a public method returns.
// Drawing always restores the caller's colour and cursor position.
#include "views/qelviewit.h"

#include <cassert>
#include <cstdlib>

#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/files/onexit.h"
#include "platform/table/selectedarea.h"

namespace dovrel {

namespace {

// Restores the cursor position when a drawing method returns, on every
// path (ColorGuard does the same for the colour).
class CursorGuard {
public:
    CursorGuard() : row_(ROW()), col_(COL()) {}
    ~CursorGuard() { SETPOS(row_, col_); }
    CursorGuard(const CursorGuard&) = delete;
    CursorGuard& operator=(const CursorGuard&) = delete;

private:
    int row_, col_;
};

}  // namespace

bool QelViewit::keyWaiting() const { return !drawingNow_ && NEXTKEY() != 0; }

std::string statusText(int code) {
    switch (code) {
        case kStatusSettled: return std::string("   \x18\x19  ");
        case kStatusWait: return " WAIT! ";
        case kStatusTop: return " <TOP> ";
        case kStatusEnd: return " <END> ";
        case kStatusEmpty: return " Empty ";
        case kStatusWaitUp: return std::string("WAIT \x18\x18");
        case kStatusWaitDown: return std::string("WAIT \x19\x19");
        default: return "";
    }
}

std::string inverseColorOf(const std::string& color) {
    size_t first = color.find(',');
    if (first == std::string::npos) return color;
    size_t second = color.find(',', first + 1);
    if (second == std::string::npos) return color;
    return color.substr(first + 1, second - first) + color.substr(0, first + 1) + color.substr(second + 1);
}

QelViewit::QelViewit(int top, int left, int bottom, int right)
    : TopRow(top), LeftColumn(left), BottomRow(bottom), RightColumn(right), CurrentRow(top) {
    StandardColor = SETCOLOR();
    InverseColor = inverseColorOf(StandardColor);
    WhileBlock = [] { return !BOF() && !DBEOF(); };
    StatusBlock = [this](std::optional<int> code) { dvStatus(code); };
    SkipBlock = [this](int n) { return dvSkip(n); };
    GoTopBlock = [] { DBGOTOP(); };
    GoBottomBlock = [] { DBGOBOTTOM(); };
}

// ---- source movement ---------------------------------------------------------

int QelViewit::dvSkip(int n) {
    const int step = n < 0 ? -1 : 1;
    int moved = 0;
    while (moved != n && While()) {
        // A step that finds no record goes back to the record it left, by
        // number: a step back from the end would land on whatever record is
        // last by then, another user's new one among them.
        const uint32_t from = RECNO();
        DBSKIP(step);
        if (BOF()) {
            // Stay on the first record and clear the beginning-of-file state.
            DBGOTO(RECNO());
            break;
        }
        if (DBEOF() || !While()) {
            DBGOTO(from);
            break;
        }
        moved += step;
    }
    return moved;
}

int QelViewit::dvSkipblock(int n) {
    const int moved = SkipBlock ? SkipBlock(n) : 0;
    if (moved != n) {
        if (n > 0) {
            AtBottom_ = true;
            CurrentStatus = kStatusEnd;
        } else if (n < 0) {
            AtTop_ = true;
            CurrentStatus = kStatusTop;
            // The first item does not stand on the top row: realign the area.
            if (RelativeRow != 0) Refresh = true;
        } else {
            RefreshCurrent();
        }
    } else {
        AtTop_ = false;
        AtBottom_ = false;
        CurrentStatus = kStatusSettled;
    }
    return moved;
}

bool QelViewit::While() { return WhileBlock ? WhileBlock() : true; }

// ---- drawing -----------------------------------------------------------------

QelViewit& QelViewit::DisplayData(bool flag) {
    CursorGuard cursor;
    SETPOS(CurrentRow, LeftColumn);
    if (!While() && !UseStyle) {
        const int width = RightColumn - LeftColumn + 1;
        if (width > 0) DISPOUT(std::string(static_cast<size_t>(width), ' '));
    } else if (DataBlock) {
        const std::string text = DataBlock(flag);
        if (!text.empty()) {
            ScreenTextCodePage rows(TextCodePage);
            DISPOUT(text);
        }
    }
    return *this;
}

void QelViewit::drawCurrentBar(bool flag) {
    ColorGuard color;
    // While keys are waiting the bar is not drawn at all; the next movement
    // redraws the row and the bar comes back once the keys are used up.
    if (flag && !keyWaiting()) {
        applyColorSpec(InverseColor);
        DisplayData();
        applyColorSpec(StandardColor);
        ShowStatus();
    }
    if (!flag) KEYBOARD("");
}

QelViewit& QelViewit::HighLight(bool flag) {
    drawCurrentBar(flag);
    return *this;
}

QelViewit& QelViewit::RefreshCurrent(bool flag) {
    drawCurrentBar(flag);
    return *this;
}

QelViewit& QelViewit::DehighLight() {
    {
        ColorGuard color;
        applyColorSpec(StandardColor);
        DisplayData();
    }
    ShowStatus();  // in the caller's colour
    return *this;
}

void QelViewit::ShowStatus(std::optional<int> code) {
    if (StatusBlock) StatusBlock(code);
}

void QelViewit::dvStatus(std::optional<int> code) {
    const int c = code.value_or(CurrentStatus);
    const std::string text = statusText(c);
    if (text.empty()) return;
    ColorGuard color;
    CursorGuard cursor;
    SETPOS(TopRow - 3, RightColumn - 6);
    applyColorSpec(c == kStatusSettled ? StandardColor : InverseColor);
    DISPOUT(text);
}

QelViewit& QelViewit::RefreshAll(std::optional<int> row, bool interruptible) {
    ColorGuard color;
    applyColorSpec(StandardColor);
    const int lastRow = BottomRow - TopRow;

    if (!row) {
        if (RelativeRow > lastRow || RelativeRow < 0) RelativeRow = lastRow;
    } else {
        const int wanted = std::abs(*row);
        RelativeRow = wanted < lastRow ? wanted : lastRow;
    }
    if (RelativeRow < 0) RelativeRow = 0;  // an area turned upside down

    ShowStatus(kStatusWait);

    // Back to the item for the top row; with fewer items above the current
    // one than rows above the cursor, the first item goes to the top row.
    // When the move that asked for this redraw already passed the top row's
    // item, the source goes straight there.
    const bool bookmarks = PositionBlock && GoToBlock;
    if (bookmarks && topItem_ && !row) {
        GoToBlock(*topItem_);
        AtTop_ = false;
        AtBottom_ = false;
        CurrentStatus = kStatusSettled;
    } else {
        const int moved = dvSkipblock(-RelativeRow);
        if (moved != -RelativeRow) {
            CurrentStatus = kStatusSettled;
            RelativeRow = -moved;
        }
    }
    topItem_.reset();
    bottomItem_.reset();
    bottomItemHeight_ = BottomRow - TopRow;

    if (BufferedDisplay) DISPBEGIN();
    if (!UseStyle) SCROLL(TopRow, LeftColumn, BottomRow, RightColumn, 0);

    CurrentRow = TopRow;
    std::optional<long> cursorItem;
    for (;;) {
        if (bookmarks && CurrentRow == TopRow + RelativeRow) cursorItem = PositionBlock();
        if (bookmarks && CurrentRow == BottomRow) bottomItem_ = PositionBlock();
        DisplayData();
        ++CurrentRow;
        if (CurrentRow > BottomRow || (interruptible && keyWaiting())) {
            --CurrentRow;
            break;
        }
        if (dvSkipblock(1) != 1) {
            --CurrentRow;
            break;
        }
        if (!While()) {
            --CurrentRow;
            break;
        }
    }
    // CurrentRow is the last row drawn; the source stands on its item.

    if (UseStyle && CurrentRow < BottomRow && interruptible && !keyWaiting()) {
        const int lastDrawn = CurrentRow;
        for (CurrentRow = lastDrawn + 1; CurrentRow <= BottomRow && !keyWaiting(); ++CurrentRow)
            DisplayData(false);
        CurrentRow = lastDrawn;
    }
    if (BufferedDisplay) DISPEND();

    // Back (or forward, when drawing was cut short) to the cursor's item;
    // an item drawn on the cursor's row is returned to in one move.
    const int back = (CurrentRow - TopRow) - RelativeRow;
    if (cursorItem && back > 0) {
        GoToBlock(*cursorItem);
        AtTop_ = false;
        AtBottom_ = false;
        CurrentStatus = kStatusSettled;
    } else {
        dvSkipblock(-back);
    }
    CurrentRow = TopRow + RelativeRow;
    if (CurrentRow < TopRow) CurrentRow = TopRow;

    const bool finished = interruptible && !keyWaiting();
    CurrentStatus = finished ? kStatusSettled : kStatusWait;
    HighLight();
    Refresh = !finished;
    if (!interruptible) KEYBOARD("");
    assert(checkInvariants());
    return *this;
}

QelViewit* QelViewit::Stabilize(std::optional<int> row) {
    if (!Refresh) return nullptr;
    return &RefreshAll(row);
}

QelViewit& QelViewit::ForceStable(std::optional<int> row) {
    if (Refresh) RefreshAll(row, true);
    HighLight();
    KEYBOARD("");
    return *this;
}

QelViewit& QelViewit::DrawNow(std::optional<int> row) {
    // No key is looked at while it draws: nothing more is read from the
    // terminal and nothing waiting is dropped.
    drawingNow_ = true;
    auto done = onExit([this] { drawingNow_ = false; });
    RefreshAll(row);
    return *this;
}

QelViewit& QelViewit::Activate(std::optional<int> row) { return RefreshAll(row); }

void QelViewit::Terminate() {}

// ---- movement ----------------------------------------------------------------

void QelViewit::Settle() {
    RelativeRow = CurrentRow - TopRow;
    if (Refresh) RefreshAll();
    HighLight();
    // The status just shown by the highlight stays on the screen until the
    // next status display.
    CurrentStatus = kStatusSettled;
    assert(checkInvariants());
}

QelViewit& QelViewit::Up(int count) {
    ColorGuard color;
    applyColorSpec(StandardColor);
    DisplayData();
    for (int i = 0; i < count; ++i) {
        if (dvSkipblock(-1) == -1) {
            if (CurrentRow == TopRow) {
                SCROLL(TopRow, LeftColumn, BottomRow, RightColumn, -1);
                bottomItem_.reset();
            } else
                --CurrentRow;
        }
        if (!While()) break;
    }
    Settle();
    return *this;
}

QelViewit& QelViewit::Down(int count) {
    ColorGuard color;
    applyColorSpec(StandardColor);
    DisplayData();
    for (int i = 0; i < count; ++i) {
        if (dvSkipblock(1) == 1) {
            if (CurrentRow == BottomRow) {
                SCROLL(TopRow, LeftColumn, BottomRow, RightColumn, 1);
                // The new item comes onto the bottom row.
                if (PositionBlock && GoToBlock && bottomItemHeight_ == BottomRow - TopRow)
                    bottomItem_ = PositionBlock();
                else
                    bottomItem_.reset();
            } else
                ++CurrentRow;
        }
        if (!While()) break;
    }
    Settle();
    return *this;
}

QelViewit& QelViewit::PageUp() {
    ColorGuard color;
    applyColorSpec(StandardColor);
    DisplayData();
    // Back one full area height with the cursor keeping its row, so no row
    // of the old page is shown again; at the first page the first item
    // lands on the top row.
    if (dvSkipblock(-1) == -1) {
        const int rest = -(BottomRow - TopRow);
        if (dvSkipblock(rest) != rest) CurrentRow = TopRow;
        Refresh = true;
        CurrentStatus = kStatusSettled;
    }
    Settle();
    return *this;
}

QelViewit& QelViewit::PageDown() {
    ColorGuard color;
    applyColorSpec(StandardColor);
    DisplayData();
    // Forward by the area height minus one, the cursor keeping its row: the
    // old bottom row becomes the new top row. An area of one row still moves
    // one item (the first step), never back again.
    const int r = CurrentRow - TopRow;
    if (PositionBlock && GoToBlock && !Refresh && bottomItem_ && bottomItemHeight_ == BottomRow - TopRow &&
        r >= 0 && CurrentRow < BottomRow) {
        // The old bottom row's item, already known, is the new top row's:
        // the source goes there and on by the cursor's row.
        const long top = *bottomItem_;
        GoToBlock(top);
        if (While() && dvSkipblock(r) == r) topItem_ = top;
        Refresh = true;
    } else if (dvSkipblock(1) == 1) {
        const int rest = BottomRow - TopRow - 1;
        if (rest > 0) dvSkipblock(rest);
        Refresh = true;
    }
    Settle();
    return *this;
}

QelViewit& QelViewit::Home() {
    ColorGuard color;
    applyColorSpec(StandardColor);
    DisplayData();
    if (dvSkipblock(-RelativeRow) == -RelativeRow) CurrentRow = TopRow;
    Settle();
    return *this;
}

QelViewit& QelViewit::End() {
    ColorGuard color;
    applyColorSpec(StandardColor);
    DisplayData();
    const int target = (BottomRow - TopRow) - RelativeRow;
    int count = 0;
    while (count < target && dvSkipblock(1) == 1) ++count;
    CurrentRow += count;
    RelativeRow = CurrentRow - TopRow;
    HighLight();
    CurrentStatus = kStatusSettled;
    assert(checkInvariants());
    return *this;
}

QelViewit& QelViewit::GoTop() {
    ColorGuard color;
    applyColorSpec(StandardColor);
    DisplayData();
    CurrentRow = TopRow;
    // A pending redraw (asked for by the owner or by the step itself) is
    // kept: already on the first item, nothing else is redrawn.
    // The probing step is not taken back: GoTopBlock puts the source on
    // the first item from wherever it stands.
    const bool moved = dvSkipblock(-1) == -1;
    Refresh = Refresh || moved;
    if (moved && !GoTopBlock) dvSkipblock(1);
    if (GoTopBlock) GoTopBlock();
    Settle();
    return *this;
}

QelViewit& QelViewit::GoBottom() {
    ColorGuard color;
    applyColorSpec(StandardColor);
    DisplayData();
    // The last item is shown on the row the cursor was on.
    const bool moved = dvSkipblock(1) == 1;
    Refresh = Refresh || moved;
    if (moved && !GoBottomBlock) dvSkipblock(-1);
    if (GoBottomBlock) GoBottomBlock();
    Settle();
    return *this;
}

// ---- keys --------------------------------------------------------------------

bool QelViewit::StandardKeys(int key) {
    switch (key) {
        case kKeyEsc: Terminate(); return true;
        case kKeyUp:
        case kKeyShiftTab: Up(); return true;
        case kKeyDown:
        case kKeyTab: Down(); return true;
        case kKeyHome: Home(); return true;
        case kKeyEnd: End(); return true;
        case kKeyPgUp: PageUp(); return true;
        case kKeyPgDn: PageDown(); return true;
        case kKeyCtrlPgUp: GoTop(); return true;
        case kKeyCtrlPgDn: GoBottom(); return true;
        default: return false;
    }
}

bool QelViewit::StandardKeysValue(const Value& key) {
    return StandardKeys(key.isNum() ? static_cast<int>(key.n) : 0);
}

bool QelViewit::checkInvariants() const { return CurrentRow == TopRow + RelativeRow; }

}  // namespace dovrel
