// Framed boxes, shadows, the explode/implode effect and cell recolouring.
//
// The saved-window list keeps, for each exploded box, the region beneath it
// (the box plus one row below and two columns to the right, room for a
// shadow) as SAVESCREEN gave it; IMPLODE restores exactly that region.
#include "screen/box.h"

#include <algorithm>
#include <vector>

#include "platform/console/clock.h"
#include "platform/console/screen.h"
#include "platform/console/color.h"

namespace dovrel {

namespace {

// Draws boxes and shadows by way of the screen services and keeps a list of what lay beneath each
// exploded box. EXPLODE saves the region, appends a slot and then draws growing frames; IMPLODE
// takes the slot's handle, draws shrinking frames over the saved region, puts the screen back and
// frees the slot. WINBOX chooses between EXPLODE and POP, adds the shadow and returns the handle.
// Shadows and attribute changes all go through recolour, which reads cells, alters their attribute
// bytes and writes them back. The default shadow position and colour are shared by all callers.
struct SavedWindow {
    bool used = false;
    int top = 0, left = 0;
    int bottom = 0;  // the box's bottom row plus 1
    int right = 0;   // the box's right column plus 2
    double delay = 0;
    std::string frame;  // the frame text as stored (Frame::stored)
    std::string screen;
};

std::vector<SavedWindow>& savedWindows() {
    static std::vector<SavedWindow> list;
    return list;
}

int gShadowPos = 3;
std::string gShadowColour = "N+/N";

// Busy-waits until SECONDS() has moved on by delay (no wait for 0). The
// console clock may be a test clock, which the sleep advances.
void stepDelay(double delay) {
    if (delay <= 0) return;
    Clock& clock = consoleClock();
    // The delay is in seconds and the clock in milliseconds: 0.05 becomes 50, slept in slices of
    // at most 5 so the last one does not run past the end.
    int64_t until = clock.nowMs() + static_cast<int64_t>(delay * 1000.0);
    while (clock.nowMs() < until) clock.sleepMs(std::min<int64_t>(5, until - clock.nowMs()));
}

// Replaces the attribute of every cell in the region, keeping characters.
void recolour(int top, int left, int bottom, int right, int attribute) {
    // SHADOW relies on this for a box one row high: its side strip then has bottom < top and is
    // left out. It also keeps the cell count below from being made of negative numbers.
    if (bottom < top || right < left) return;
    std::string cells = SAVESCREEN(top, left, bottom, right);
    uint8_t a = static_cast<uint8_t>(attribute & 0xFF);
    // Only the pairs: code page tags may follow them (SAVESCREEN).
    const size_t n = static_cast<size_t>(bottom - top + 1) * static_cast<size_t>(right - left + 1);
    // Three bytes per cell mean that tags follow the pairs. For two cells that is 6 bytes: the
    // attributes at 1 and 3 change, and the tags at 4 and 5 must not.
    const size_t end = cells.size() == n * 3 ? n * 2 : cells.size();
    for (size_t i = 1; i < end; i += 2) cells[i] = static_cast<char>(a);
    RESTSCREEN(top, left, bottom, right, cells);
}

}  // namespace

std::string frameText(int style) {
    switch (style) {
        case 1: return kBoxSingle;
        case 2: return kBoxDouble;
        case 3: return kBoxDoubleSides;
        case 4: return kBoxDoubleTop;
        case 5: return kBoxSolid;
        default: return "";
    }
}

std::string Frame::text() const {
    if (const int* s = std::get_if<int>(&v_)) return frameText(*s);
    return std::get<std::string>(v_);
}

Frame Frame::stored() const {
    if (isStyle()) return *this;
    std::string t = std::get<std::string>(v_);
    // An eight-character text gains a blank as its fill, so IMPLODE's frames clear their inside
    // where EXPLODE's left it untouched.
    if (t.size() < 9) t.append(9 - t.size(), ' ');
    return Frame(t);
}

void POP(int top, int left, int bottom, int right, const Frame& frame) {
    DISPBOX(top, left, bottom, right, frame.text());
}

std::optional<int> WINBOX(std::optional<int> top, std::optional<int> left, std::optional<int> bottom,
                          std::optional<int> right, std::optional<double> /*delay*/, const Frame& frame,
                          bool shadow, bool explode) {
    int t = top.value_or(0), l = left.value_or(0);
    int b = bottom.value_or(MAXROW()), r = right.value_or(MAXCOL());
    int row = ROW(), col = COL();
    if (explode)
        EXPLODE(t, l, b, r, 0, frame);
    else
        POP(t, l, b, r, frame);
    // Drawn after EXPLODE has saved the screen, so a below-right shadow lies within the saved
    // region and goes away with IMPLODE. The test leaves room for one row below and two columns to
    // the right, whichever position is the default.
    if (shadow && b < MAXROW() && r < MAXCOL() - 1) SHADOW(t, l, b, r);
    SETPOS(row, col);
    // EXPLODE appends its slot at the end, so the list's size is the new box's 1-based handle as
    // long as nothing touches the list in between.
    if (explode) return static_cast<int>(savedWindows().size());
    return std::nullopt;
}

void EXPLODE(int top, int left, int bottom, int right, double delay, const Frame& frame) {
    int row = ROW(), col = COL();
    std::string text = frame.text();
    SavedWindow w;
    w.used = true;
    w.top = top;
    w.left = left;
    w.bottom = bottom + 1;
    w.right = right + 2;
    w.delay = delay;
    w.frame = frame.stored().text();
    // Must come before the first DISPBOX, or the box itself would be saved as the background.
    w.screen = SAVESCREEN(top, left, bottom + 1, right + 2);
    // Appended before the check for an inverted box, so that such a box has a slot too and
    // WINBOX's handle is its own.
    savedWindows().push_back(std::move(w));

    int cr = top + (bottom - top) / 2;
    int cc = left + (right - left) / 2;
    int t = cr, b = cr, l = cc, r = cc;
    // An inverted box has no edges to reach; draw it once as the box service
    // would and stop.
    if (bottom < top || right < left) {
        DISPBOX(top, left, bottom, right, text);
        SETPOS(row, col);
        return;
    }
    // Each edge stops at its target while the others go on. A box from 5,10 to 9,20 starts at its
    // centre 7,15 and is drawn as 6,13-8,17, then 5,11-9,19, then 5,10-9,20. Testing at the end
    // gives a one-cell box its single frame.
    do {
        t = std::max(t - 1, top);
        l = std::max(l - 2, left);
        b = std::min(b + 1, bottom);
        r = std::min(r + 2, right);
        DISPBOX(t, l, b, r, text);
        stepDelay(delay);
    } while (!(t == top && l == left && b == bottom && r == right));
    SETPOS(row, col);
}

void IMPLODE(std::optional<int> handle) {
    auto& list = savedWindows();
    if (!handle || *handle < 1 || *handle > static_cast<int>(list.size())) return;
    // This reference points into the vector, so nothing may add or remove slots until the last use
    // of w.
    SavedWindow& w = list[static_cast<size_t>(*handle - 1)];
    if (!w.used) return;
    int row = ROW(), col = COL();
    const std::string text = w.frame;
    // The centre is that of the saved region, shadow margin included: a box from 5,10 to 9,20
    // opened around 7,15 but closes on 7,16.
    int cr = w.top + (w.bottom - w.top) / 2;
    int cc = w.left + (w.right - w.left) / 2;
    int t = w.top, l = w.left, b = w.bottom, r = w.right;
    if (w.bottom >= w.top && w.right >= w.left) {
        do {
            // Putting back the whole region wipes the previous, larger frame and any shadow inside
            // it before the smaller frame is drawn.
            RESTSCREEN(w.top, w.left, w.bottom, w.right, w.screen);
            t = std::min(t + 1, cr);
            l = std::min(l + 2, cc);
            b = std::max(b - 1, cr);
            r = std::max(r - 2, cc);
            DISPBOX(t, l, b, r, text);
            stepDelay(w.delay);
        } while (!(t == cr && l == cc && b == cr && r == cc));
    }
    // The loop ends with a one-cell frame still showing at the centre; this removes it.
    RESTSCREEN(w.top, w.left, w.bottom, w.right, w.screen);
    w.used = false;
    w.screen.clear();
    w.screen.shrink_to_fit();
    // Only the last slot can go without shifting other handles. With three boxes, imploding 2
    // leaves three slots; imploding 3 then leaves two, and the next box gets handle 3 again.
    if (*handle == static_cast<int>(list.size())) list.pop_back();
    SETPOS(row, col);
}

int savedWindowCount() { return static_cast<int>(savedWindows().size()); }
void resetSavedWindows() { savedWindows().clear(); }

void SHADOW(int top, int left, int bottom, int right, std::optional<int> position,
            const std::optional<std::string>& colour) {
    int pos = position.value_or(gShadowPos);
    int attr = D_ATTR_NUM(colour.value_or(gShadowColour));
    const int maxRow = MAXROW(), maxCol = MAXCOL();
    switch (pos) {
        case 1:  // above-left
            if (left - 2 < 0 || top - 1 < 0) return;
            recolour(top - 1, left - 2, top - 1, right - 2, attr);
            recolour(top, left - 2, bottom - 1, left - 1, attr);
            break;
        case 2:  // above-right
            if (right + 2 > maxCol || top - 1 < 0) return;
            recolour(top - 1, left + 2, top - 1, right + 2, attr);
            recolour(top, right + 1, bottom - 1, right + 2, attr);
            break;
        case 3:  // below-right
            if (right + 2 > maxCol || bottom + 1 > maxRow) return;
            // The two strips meet at the corner without overlapping: for a box from 5,10 to 9,20
            // this one covers row 10, columns 12 to 22, and the next covers rows 6 to 9, columns
            // 21 and 22.
            recolour(bottom + 1, left + 2, bottom + 1, right + 2, attr);
            recolour(top + 1, right + 1, bottom, right + 2, attr);
            break;
        case 4:  // below-left
            if (left - 2 < 0 || bottom + 1 > maxRow) return;
            recolour(bottom + 1, left - 2, bottom + 1, right - 2, attr);
            recolour(top + 1, left - 2, bottom, left - 1, attr);
            break;
        default: return;
    }
}

int SHADOWPOS(std::optional<int> position) {
    int old = gShadowPos;
    // Any number is stored; one outside 1..4 makes SHADOW draw nothing when it is called without a
    // position.
    if (position) gShadowPos = *position;
    return old;
}

std::string SHADOWCOLO(const std::optional<std::string>& colour) {
    std::string old = gShadowColour;
    if (colour) gShadowColour = *colour;
    return old;
}

int GETATTR(int row, int col) {
    std::string cell = SAVESCREEN(row, col, row, col);
    // The cast keeps attributes above 0x7F positive where char is signed: 0x9F gives 159, not -97.
    return cell.size() >= 2 ? static_cast<uint8_t>(cell[1]) : 0;
}

std::string DGETCHAR(int row, int col) {
    std::string cell = SAVESCREEN(row, col, row, col);
    return cell.empty() ? std::string(" ") : cell.substr(0, 1);
}

void SETATTR(int top, int left, int bottom, int right, int attribute) {
    recolour(top, left, bottom, right, attribute);
}

void SETATTR(int top, int left, int bottom, int right, const std::string& colour) {
    recolour(top, left, bottom, right, D_ATTR_NUM(colour));
}

}  // namespace dovrel
