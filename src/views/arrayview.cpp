// dViewARRAY and the modal list chooser ARRAYDSP.
#include "views/arrayview.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/console/keyboard.h"
#include "platform/console/input.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "screen/box.h"
#include "screen/qelmouse.h"
#include "ui/display.h"
#include "screen/kwait.h"
#include "views/scrollbar.h"

namespace dovrel {

// ---- dViewARRAY ----------------------------------------------------------------

dViewARRAY::dViewARRAY(int top, int left, int bottom, int right, std::vector<std::string> items)
    : QelViewit(top, left, bottom, right), dView_Array(std::move(items)) {
    WhileBlock = [] { return true; };
    DataBlock = [this](bool) -> std::string {
        if (CurrentItem < 1 || CurrentItem > static_cast<int>(dView_Array.size())) return "";
        // Written as it is, but never beyond the area: a long item must not
        // run over the list's divider, scroll bar or frame.
        const std::string& item = dView_Array[static_cast<size_t>(CurrentItem - 1)];
        const int width = RightColumn - LeftColumn + 1;
        if (width <= 0) return "";
        return item.size() > static_cast<size_t>(width) ? item.substr(0, static_cast<size_t>(width)) : item;
    };
    SkipBlock = [this](int n) { return dvArraySkip(n); };
    GoTopBlock = [this] { CurrentItem = 1; };
    GoBottomBlock = [this] {
        // An empty list keeps its position 1: there is no last item to go to.
        if (!dView_Array.empty()) CurrentItem = static_cast<int>(dView_Array.size());
    };
    UseStyle = false;
}

int dViewARRAY::dvArraySkip(int n) {
    const long count = static_cast<long>(dView_Array.size());
    if (count == 0) return 0;
    const long c = CurrentItem;
    const long target = c + n;
    if (target < 1) {
        CurrentItem = 1;
        return static_cast<int>(1 - c);
    }
    if (target > count) {
        CurrentItem = static_cast<int>(count);
        return static_cast<int>(count - c);
    }
    CurrentItem = static_cast<int>(target);
    return n;
}

// ---- ARRAYDSP ------------------------------------------------------------------

namespace {

// Restores the cursor shape (and implodes an exploded box) on every return.
class ChooserGuard {
public:
    ChooserGuard() : shape_(SETCURSOR(kCursorNone)) {}
    ~ChooserGuard() {
        if (handle_) IMPLODE(handle_);
        SETCURSOR(shape_);
    }
    ChooserGuard(const ChooserGuard&) = delete;
    ChooserGuard& operator=(const ChooserGuard&) = delete;
    void setHandle(std::optional<int> h) { handle_ = h; }

private:
    int shape_;
    std::optional<int> handle_;
};

void putAt(int row, int col, std::string_view text) {
    SETPOS(row, col);
    DISPOUT(text);
}

std::string centerPlacement(int left, int right) {
    return "center," + std::to_string(left) + "," + std::to_string(right);
}

int upperAscii(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// The first non-blank character of an item, or -1 for an all-blank item.
int firstNonBlank(const std::string& item) {
    for (unsigned char ch : item)
        if (ch != ' ') return ch;
    return -1;
}

// The item a quick letter jumps to: the next one after `current` whose first
// non-blank character is the key's, ignoring case; failing that, the first
// such from the top up to and including `current`. 0 when none.
int quickLetterItem(const std::vector<std::string>& items, int current, int key) {
    if (key < 1 || key > 255) return 0;
    const int want = upperAscii(key);
    const int count = static_cast<int>(items.size());
    auto matches = [&](int i) {
        const int ch = firstNonBlank(items[static_cast<size_t>(i - 1)]);
        return ch >= 0 && upperAscii(ch) == want;
    };
    for (int i = current + 1; i <= count; ++i)
        if (matches(i)) return i;
    for (int i = 1; i <= std::min(current, count); ++i)
        if (matches(i)) return i;
    return 0;
}

}  // namespace

int ARRAYDSP(const std::vector<std::string>& items, const std::string& title, const std::string& footer, int top,
             int left, int bottom, int right, int startItem, int startRow, bool explode,
             const std::vector<int>& exitKeys, ListKeyReader reader, int itemCodePage) {
    ChooserGuard guard;
    const int count = static_cast<int>(items.size());
    if (bottom < top) bottom = top;
    if (right < left) right = left;
    startItem = std::clamp(startItem, 1, std::max(count, 1));
    startRow = std::clamp(startRow, 0, bottom - top);

    // Without a title or footer the box closes in by two rows on that side;
    // the list itself keeps the given rows.
    const int boxTop = (title.empty() ? top + 2 : top) - 3;
    const int boxBottom = (footer.empty() ? bottom - 2 : bottom) + 3;
    const int boxLeft = left - 2, boxRight = right + 3;
    if (explode) {
        guard.setHandle(WINBOX(boxTop, boxLeft, boxBottom, boxRight, std::nullopt, Frame(4), true, true));
    } else {
        DISPBOX(boxTop, boxLeft, boxBottom, boxRight, kBoxDoubleTop);
    }

    const std::string divider =
        "\xC3" + std::string(static_cast<size_t>(std::max(right - left + 4, 0)), '\xC4') + "\xB4";
    if (!title.empty()) {
        QELMESG(" " + title + " ", top - 2, centerPlacement(left, right));
        putAt(top - 1, left - 2, divider);
        putAt(top - 1, right + 1, "\xC2");
    } else {
        putAt(top - 1, right + 1, "\xD1");
    }
    if (!footer.empty()) {
        QELMESG(" " + footer + " ", bottom + 2, centerPlacement(left, right));
        putAt(bottom + 1, left - 2, divider);
        putAt(bottom + 1, right + 1, "\xC1");
    } else {
        putAt(bottom + 1, right + 1, "\xCF");
    }
    // The line between the list and its scroll bar.
    for (int row = top; row <= bottom; ++row) putAt(row, right + 1, "\xB3");

    dViewARRAY view(top, left, bottom, right, items);
    view.TextCodePage = itemCodePage;
    view.StatusBlock = [](std::optional<int>) {};
    view.CurrentItem = startItem;
    view.RelativeRow = startRow;
    QelVBar bar(top, right + 2, bottom, right + 2, count);

    if (count == 0) {
        INKEY(0);
        return 0;
    }
    if (!reader) reader = [](dViewARRAY&) { return QEL_K_WAIT(0.0); };

    view.Activate();
    bar.Activate();
    int result = 0;
    for (;;) {
        view.Stabilize();
        bar.Update(view.CurrentItem);
        const int key = reader(view);
        if (key == kKeyEsc) {
            view.Terminate();
            result = 0;
            break;
        }
        if (key == kKeyEnter) {
            result = view.CurrentItem;
            view.Terminate();
            break;
        }
        if (view.StandardKeys(key)) continue;
        if (std::find(exitKeys.begin(), exitKeys.end(), key) != exitKeys.end()) {
            view.Terminate();
            result = view.CurrentItem;
            break;
        }
        const int found = quickLetterItem(view.dView_Array, view.CurrentItem, key);
        if (found != 0) {
            view.CurrentItem = found;
            view.RefreshAll();
        }
    }
    return result;
}

}  // namespace dovrel

// ---- DVIEW_MOUS ------------------------------------------------------------------

namespace dovrel {

int DVIEW_MOUS(QelViewit& view, int top, int left, int bottom, int right) {
    QelMouse& mouse = MOUSESYS();
    // A button still held from the last event is a repeat, not a fresh click:
    // holding it on the scroll arrows keeps scrolling.
    bool fresh = true;
    if (mouse.Button() != 0 && mouse.ButtonHold(mouse.Button())) {
        if (!mouse.Visible()) mouse.Show();
        mouse.Update();
        fresh = false;
    } else {
        mouse.MouseRead();
    }
    if (mouse.Ascii() != 0) return mouse.Ascii();

    const int row = mouse.Row(), col = mouse.Column();
    const bool inColumns = col >= left && col <= right;
    int key = 0;
    if (mouse.Button() == kMouseRight) {
        key = kKeyEsc;
    } else if (row == top && col == right + 2 && !view.AtTop()) {
        key = kKeyUp;
    } else if (row == bottom && col == right + 2 && !view.AtBottom()) {
        key = kKeyDown;
    } else if (inColumns && row == view.CurrentRow) {
        key = fresh ? kKeyEnter : 0;
    } else if (inColumns && row >= top && row <= bottom) {
        // A click on another line moves the highlight there.
        mouse.Hide();
        view.DehighLight();
        const int diff = row - view.CurrentRow;
        if (diff > 0)
            view.Down(diff);
        else
            view.Up(-diff);
        view.HighLight();
        mouse.Show();
    } else if (inColumns && row == top - 1 && !view.AtTop()) {
        key = kKeyUp;
    } else if (inColumns && row == bottom + 1 && !view.AtBottom()) {
        key = kKeyDown;
    }
    // The code becomes the last key, as if it had been typed.
    KEYBOARD("");
    setLastKey(key);
    return key;
}

ListKeyReader mouseListReader(int top, int left, int bottom, int right) {
    return [=](dViewARRAY& view) { return DVIEW_MOUS(view, top, left, bottom, right); };
}

int SKIPPER(QelViewit& view, int n) {
    if (n == 0) return 0;
    const int step = n < 0 ? -1 : 1;
    int moved = 0;
    auto position = [&] { return view.UserSlot.isNum() ? static_cast<long>(view.UserSlot.n) : 0L; };
    while (moved != n) {
        const long before = position();
        view.UserSlot = Value::num(static_cast<double>(before + step));
        if (!view.While()) {
            view.UserSlot = Value::num(static_cast<double>(before));
            break;
        }
        moved += step;
    }
    return moved;
}

}  // namespace dovrel
