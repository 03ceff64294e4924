// The cell screen and the screen services that draw into it. Every write is
// clipped to the screen; nothing here touches a terminal, the back end
// presents the buffer when the console asks.
#include "platform/console/screen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/console/backend.h"
#include "platform/console/codepage.h"
#include "platform/console/color.h"
#include "platform/console/internal.h"
#include "platform/console/settings.h"

namespace dovrel {

// Eight code page 437 bytes, in the order DISPBOX indexes them: 0 top-left, 1 top, 2 top-right and
// on clockwise to 7, the left side. With no ninth byte DISPBOX fills nothing, so a box in either
// frame leaves the cells inside it as they were.
const char* const kFrameSingle = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
const char* const kFrameDouble = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";

// ---- CellScreen -----------------------------------------------------------

CellScreen::CellScreen(int rows, int cols) : rows_(0), cols_(0) { resize(rows, cols); }

// Sizes below 1 are raised to 1, so the buffer always has a cell and the row arithmetic stays
// valid. All contents are lost and every row starts out dirty over its full width, which makes the
// next presentation cover the whole screen. The cursor is pulled in rather than homed; its column
// may equal cols_, one past the last cell, as after a write that reached the right edge.
void CellScreen::resize(int rows, int cols) {
    rows_ = std::max(1, rows);
    cols_ = std::max(1, cols);
    cells_.assign(static_cast<size_t>(rows_) * static_cast<size_t>(cols_), Cell{});
    dirtyFirst_.assign(static_cast<size_t>(rows_), 0);
    dirtyLast_.assign(static_cast<size_t>(rows_), cols_ - 1);
    curRow_ = std::min(curRow_, rows_ - 1);
    curCol_ = std::min(curCol_, cols_);
    ++gen_;
}

Cell CellScreen::at(int row, int col) const {
    if (!inside(row, col)) return Cell{};
    return cells_[static_cast<size_t>(row) * static_cast<size_t>(cols_) + static_cast<size_t>(col)];
}

// Widens the row's dirty range to take in col; row must already be on the screen, since it is not
// checked here. A clean row is stored as first > last, so the first change must set both ends
// instead of taking min and max. Callers that change a span touch its first and last column, and
// the range then covers everything between.
void CellScreen::touch(int row, int col) {
    int& f = dirtyFirst_[static_cast<size_t>(row)];
    int& l = dirtyLast_[static_cast<size_t>(row)];
    if (f > l) {
        f = l = col;
    } else {
        f = std::min(f, col);
        l = std::max(l, col);
    }
    ++gen_;
}

void CellScreen::put(int row, int col, uint8_t ch, uint8_t attr, uint8_t tag) {
    if (!inside(row, col)) return;
    Cell& c = cells_[static_cast<size_t>(row) * static_cast<size_t>(cols_) + static_cast<size_t>(col)];
    const Cell v{ch, attr, tag};
    // A cell that would not change leaves the dirty range and the generation alone, so redrawing
    // the same picture costs the back end nothing.
    if (c == v) return;
    c = v;
    touch(row, col);
}

void CellScreen::putChar(int row, int col, uint8_t ch) {
    if (!inside(row, col)) return;
    // The tag is left at its default of 0, because the new byte is a code page 437 character even
    // where the old one was not.
    put(row, col, ch, at(row, col).attr);
}

void CellScreen::putAttr(int row, int col, uint8_t attr) {
    if (!inside(row, col)) return;
    const Cell c = at(row, col);
    put(row, col, c.ch, attr, c.tag);  // the same glyph in another colour
}

int CellScreen::write(int row, int col, std::string_view text, uint8_t attr, uint8_t tag) {
    // The sum is taken in 64 bits, since column plus text length may not fit an int. The end
    // column is returned even when the row is off the screen or nothing is visible, so a caller
    // can carry on from it.
    int64_t end = static_cast<int64_t>(col) + static_cast<int64_t>(text.size());
    int endCol = static_cast<int>(std::min<int64_t>(end, INT32_MAX));
    if (row < 0 || row >= rows_) return endCol;
    // Only the part on the screen, one dirty range for the row.
    int from = std::max(col, 0), to = static_cast<int>(std::min<int64_t>(end, cols_));
    if (from >= to) return endCol;
    Cell* line = &cells_[static_cast<size_t>(row) * static_cast<size_t>(cols_)];
    // Skips the bytes that fall left of the screen. With col -3 and the text "ABCDE", end is 2,
    // from is 0 and to is 2, so src starts at "D" and two cells are written.
    const unsigned char* src = reinterpret_cast<const unsigned char*>(text.data()) + (from - col);
    // The cells that already show the text at either end are left alone;
    // everything between the first and the last change is written.
    const int n = to - from;
    auto same = [&](int i) { return line[from + i] == Cell{src[i], attr, tag}; };
    int first = 0;
    while (first < n && same(first)) ++first;
    if (first == n) return endCol;
    int last = n - 1;
    while (last > first && same(last)) --last;
    for (int i = first; i <= last; ++i) line[from + i] = Cell{src[i], attr, tag};
    touch(row, from + first);
    touch(row, from + last);
    return endCol;
}

void CellScreen::putPairs(int row, int col, std::string_view pairs, std::string_view tags) {
    if (row < 0 || row >= rows_) return;
    int64_t n = static_cast<int64_t>(pairs.size() / 2);
    // When the pairs lie wholly off the screen, to is not above from, so the loop does not run and
    // first stays -1.
    int from = std::max(col, 0), to = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(col) + n, cols_));
    Cell* line = &cells_[static_cast<size_t>(row) * static_cast<size_t>(cols_)];
    int first = -1, last = -1;
    for (int c = from; c < to; ++c) {
        size_t i = static_cast<size_t>(c - col) * 2;
        const size_t k = static_cast<size_t>(c - col);
        // Pairs beyond the end of tags get tag 0, so a missing or short tag text never causes a
        // read past its end.
        Cell v{static_cast<uint8_t>(pairs[i]), static_cast<uint8_t>(pairs[i + 1]),
               k < tags.size() ? static_cast<uint8_t>(tags[k]) : uint8_t{0}};
        if (line[c] == v) continue;
        line[c] = v;
        if (first < 0) first = c;
        last = c;
    }
    if (first >= 0) {
        touch(row, first);
        touch(row, last);
    }
}

void CellScreen::setTag(int row, int left, int right, uint8_t tag) {
    for (int c = std::max(left, 0); c <= std::min(right, cols_ - 1); ++c) {
        // The loop has already clipped the columns, so this can fail only for a row off the
        // screen, and then no other column could succeed either.
        if (!inside(row, c)) return;
        const Cell cell = at(row, c);
        put(row, c, cell.ch, cell.attr, tag);
    }
}

// Clips before looping, so huge coordinates cost no time. The cells go through put() with its
// default tag, so a fill also returns them to code page 437.
void CellScreen::fill(int top, int left, int bottom, int right, uint8_t ch, uint8_t attr) {
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, rows_ - 1);
    right = std::min(right, cols_ - 1);
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) put(r, c, ch, attr);
}

void CellScreen::copyRow(int from, int to, int left, int right) {
    left = std::max(left, 0);
    right = std::min(right, cols_ - 1);
    if (from < 0 || from >= rows_ || to < 0 || to >= rows_ || right < left || from == to) return;
    const Cell* src = &cells_[static_cast<size_t>(from) * static_cast<size_t>(cols_)];
    Cell* dst = &cells_[static_cast<size_t>(to) * static_cast<size_t>(cols_)];
    int first = left;
    while (first <= right && dst[first] == src[first]) ++first;
    if (first > right) return;
    // This backward scan needs no lower bound: dst[first] is known to differ from src[first], so
    // it stops there at the latest.
    int last = right;
    while (dst[last] == src[last]) --last;
    std::copy(src + first, src + last + 1, dst + first);
    touch(to, first);
    touch(to, last);
}

// Leaves first and last untouched for a row off the screen, but sets them for a clean row, so they
// are meaningful only when the result is true.
bool CellScreen::rowDirty(int row, int& first, int& last) const {
    if (row < 0 || row >= rows_) return false;
    first = dirtyFirst_[static_cast<size_t>(row)];
    last = dirtyLast_[static_cast<size_t>(row)];
    return first <= last;
}

// Stores cols_ and -1, the first > last form that touch() and rowDirty() take as clean. The
// generation stays as it is, because no cell has changed.
void CellScreen::clearDirty() {
    std::fill(dirtyFirst_.begin(), dirtyFirst_.end(), cols_);
    std::fill(dirtyLast_.begin(), dirtyLast_.end(), -1);
}

void CellScreen::markAllDirty() {
    std::fill(dirtyFirst_.begin(), dirtyFirst_.end(), 0);
    std::fill(dirtyLast_.begin(), dirtyLast_.end(), cols_ - 1);
    ++gen_;
}

CellScreen& videoScreen() {
    static CellScreen s(25, 80);
    return s;
}

// ---- screen services ------------------------------------------------------

namespace {

int& dispDepth() {
    static int d = 0;
    return d;
}
bool& blinkOn() {
    static bool b = true;
    return b;
}
uint8_t& textTag() {
    static uint8_t t = 0;
    return t;
}

// Largest region coordinate SAVESCREEN accepts; beyond it the region is cut
// there, so a wild argument cannot ask for gigabytes.
constexpr int kRegionLimit = 1024;
// SAVESCREEN and RESTSCREEN must cut a region in the same way, or the row width used to read the
// text back would not match the one it was saved with. The span is at most 2049 by 2049 cells,
// about 12.6 million bytes with tags.
int clampRegion(int v) { return std::clamp(v, -kRegionLimit, kRegionLimit); }

}  // namespace

namespace console_detail {

// Puts the shared screen state back to its starting values. Zeroing the bracket depth matters
// most: a DISPBEGIN left open would otherwise hold back every later presentation. The back end is
// told last, with the size the buffer really took.
void resetScreenState(int rows) {
    dispDepth() = 0;
    blinkOn() = true;
    textTag() = 0;
    CellScreen& s = videoScreen();
    s.resize(rows, 80);
    s.setCursor(0, 0);
    s.setCursorShape(kCursorNormal);
    if (Backend* b = currentBackend()) b->modeChanged(s.rows(), s.cols());
}

// Terminal-like output: unlike screenOut(), it wraps at the right edge and scrolls at the bottom.
// Position is kept in locals and stored once at the end, which works because SCROLL does not move
// the cursor.
void screenStream(std::string_view bytes, unsigned char attr) {
    CellScreen& s = videoScreen();
    int row = std::clamp(s.cursorRow(), 0, s.rows() - 1);
    int col = std::clamp(s.cursorCol(), 0, s.cols());
    auto newline = [&] {
        if (row < s.rows() - 1) {
            ++row;
        } else {
            SCROLL(0, 0, s.rows() - 1, s.cols() - 1, 1, 0);
        }
    };
    for (unsigned char ch : bytes) {
        // A line feed moves down without changing the column, so starting a fresh line takes a
        // carriage return as well. A backspace only steps left and erases nothing.
        switch (ch) {
            case '\r': col = 0; break;
            case '\n': newline(); break;
            case 7: bell(); break;
            case 8:
                if (col > 0) --col;
                break;
            default:
                // The wrap waits for the next printable character. After exactly 80 characters col
                // is 80 and the row is unchanged, so a following carriage return and line feed go
                // down one row, not two.
                if (col >= s.cols()) {
                    col = 0;
                    newline();
                }
                s.put(row, col, ch, attr, textTag());
                ++col;
        }
    }
    s.setCursor(row, col);
}

}  // namespace console_detail

int MAXROW() { return videoScreen().rows() - 1; }
int MAXCOL() { return videoScreen().cols() - 1; }

// The blink setting, the bracket depth and the cursor shape survive a mode change; only
// resetScreenState() resets those.
bool SETMODE(int rows, int cols) {
    if ((rows != 25 && rows != 43 && rows != 50) || cols != 80) return false;
    CellScreen& s = videoScreen();
    s.resize(rows, cols);
    s.setCursor(0, 0);
    if (Backend* b = currentBackend()) b->modeChanged(rows, cols);
    return true;
}

bool ISCOLOR() {
    Backend* b = currentBackend();
    // Without a back end the answer is colour.
    return b ? b->isColor() : true;
}

bool SETBLINK() { return blinkOn(); }

bool SETBLINK(bool on) {
    bool old = blinkOn();
    blinkOn() = on;
    // Bit 7 changes meaning: every cell must be shown again.
    if (old != on) videoScreen().markAllDirty();
    return old;
}

int SETCURSOR() { return videoScreen().cursorShape(); }

int SETCURSOR(int shape) {
    int old = videoScreen().cursorShape();
    // An unknown shape is ignored, but the current one is still returned.
    if (shape >= kCursorNone && shape <= kCursorUpperHalf) videoScreen().setCursorShape(shape);
    return old;
}

void SETPOS(int row, int col) {
    CellScreen& s = videoScreen();
    // The column may be cols(), one past the last cell, while the row must be a real one.
    s.setCursor(std::clamp(row, 0, s.rows() - 1), std::clamp(col, 0, s.cols()));
}

int ROW() { return videoScreen().cursorRow(); }
int COL() { return videoScreen().cursorCol(); }

void DEVPOS(int row, int col) {
    if (setDeviceIsPrinter()) {
        console_detail::printerPos(row, col);
        return;
    }
    SETPOS(row, col);
}

namespace {

uint8_t outAttr(std::string_view color) {
    if (color.empty()) return standardAttr();
    return colorSpecAttr(color, 0, standardAttr());
}

// Never wraps. Ten characters at column 75 fill five cells, write() returns 85 and the cursor is
// held at 80; further text there shows nothing until the cursor is moved.
void screenOut(std::string_view text, uint8_t attr) {
    CellScreen& s = videoScreen();
    int col = s.write(s.cursorRow(), s.cursorCol(), text, attr, textTag());
    s.setCursor(s.cursorRow(), std::min(col, s.cols()));
}

}  // namespace

void DEVOUT(std::string_view text) { DEVOUT(text, {}); }

void DEVOUT(std::string_view text, std::string_view color) {
    if (setDeviceIsPrinter()) {
        // The colour is dropped on the way to the printer.
        console_detail::printerWrite(text);
        return;
    }
    screenOut(text, outAttr(color));
}

void DISPOUT(std::string_view text) { screenOut(text, standardAttr()); }
void DISPOUT(std::string_view text, std::string_view color) { screenOut(text, outAttr(color)); }

void DISPBOX(int top, int left, int bottom, int right, std::string_view frame) {
    DISPBOX(top, left, bottom, right, frame, {});
}

void DISPBOX(int top, int left, int bottom, int right, std::string_view frame, std::string_view color) {
    if (bottom < top || right < left) return;
    std::string f(frame.empty() ? std::string_view(kFrameSingle) : frame);
    while (f.size() < 8) f += f.back();
    auto ch = [&](int i) { return static_cast<uint8_t>(f[static_cast<size_t>(i)]); };
    uint8_t attr = outAttr(color);
    CellScreen& s = videoScreen();
    if (f.size() >= 9) s.fill(top + 1, left + 1, bottom - 1, right - 1, ch(8), attr);
    // Bounds the edge loops to the screen; put() would clip anyway, but a box with far-off corners
    // would loop over every column and row.
    int cTop = std::max(top, 0), cBottom = std::min(bottom, s.rows() - 1);
    int cLeft = std::max(left, 0), cRight = std::min(right, s.cols() - 1);
    for (int c = std::max(left + 1, cLeft); c <= std::min(right - 1, cRight); ++c) {
        s.put(top, c, ch(1), attr);
        s.put(bottom, c, ch(5), attr);
    }
    for (int r = std::max(top + 1, cTop); r <= std::min(bottom - 1, cBottom); ++r) {
        s.put(r, left, ch(7), attr);
        s.put(r, right, ch(3), attr);
    }
    // Corners go in last, and the bottom ones after the top ones, so a box one row high shows the
    // bottom corners.
    s.put(top, left, ch(0), attr);
    s.put(top, right, ch(2), attr);
    s.put(bottom, right, ch(4), attr);
    s.put(bottom, left, ch(6), attr);
    SETPOS(top + 1, left + 1);
}

void SCROLL() {
    CellScreen& s = videoScreen();
    s.fill(0, 0, s.rows() - 1, s.cols() - 1, ' ', standardAttr());
}

void SCROLL(int top, int left, int bottom, int right, int vert, int horiz) {
    CellScreen& s = videoScreen();
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, s.rows() - 1);
    right = std::min(right, s.cols() - 1);
    if (bottom < top || right < left) return;
    uint8_t attr = standardAttr();
    int h = bottom - top + 1, w = right - left + 1;
    if (vert == 0 && horiz == 0) {
        s.fill(top, left, bottom, right, ' ', attr);
        return;
    }
    if (horiz == 0) {
        // Whole rows move: each row of the region is written at once from
        // the row vert below (above), walking so that no source row has
        // been overwritten yet.
        for (int i = 0; i < h; ++i) {
            const int r = vert > 0 ? i : h - 1 - i;
            // Row r takes its contents from row r + vert of the region. With three rows and vert
            // 1, rows 0 and 1 take 1 and 2 and row 2 is blanked; with vert -1 the walk is 2, 1, 0,
            // taking 1 and 0 and blanking row 0.
            const long sr = static_cast<long>(r) + vert;
            if (sr >= 0 && sr < h)
                s.copyRow(top + static_cast<int>(sr), top + r, left, right);
            else
                s.fill(top + r, left, top + r, right, ' ', attr);
        }
        return;
    }
    // Copy in the order that never reads a cell already overwritten.
    std::vector<Cell> copy;
    // A sideways or diagonal move works from a copy of the region, so the order of writing does
    // not matter. The copy holds tags too, so moved text keeps its code page.
    copy.reserve(static_cast<size_t>(h) * static_cast<size_t>(w));
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) copy.push_back(s.at(r, c));
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            long sr = static_cast<long>(r) + vert, sc = static_cast<long>(c) + horiz;
            Cell cell{' ', attr};
            // Cells whose source lies outside the region become blanks. With horiz 2 and a width
            // of 10, column 0 takes column 2, and columns 8 and 9 are blanked.
            if (sr >= 0 && sr < h && sc >= 0 && sc < w)
                cell = copy[static_cast<size_t>(sr) * static_cast<size_t>(w) + static_cast<size_t>(sc)];
            s.put(top + r, left + c, cell.ch, cell.attr, cell.tag);
        }
    }
}

std::string SAVESCREEN(int top, int left, int bottom, int right) {
    CellScreen& s = videoScreen();
    // -1 for bottom or right (the defaults) means the last row or column.
    if (bottom == -1 && top >= 0) bottom = s.rows() - 1;
    // Needs a left edge on the screen: with a negative left, -1 is an ordinary coordinate of a
    // region lying off the left side.
    if (right == -1 && left >= 0) right = s.cols() - 1;
    top = clampRegion(top);
    left = clampRegion(left);
    bottom = clampRegion(bottom);
    right = clampRegion(right);
    std::string out;
    if (bottom < top || right < left) return out;
    const size_t n = static_cast<size_t>(bottom - top + 1) * static_cast<size_t>(right - left + 1);
    out.reserve(n * 2);
    bool tagged = false;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            Cell cell = s.at(r, c);  // a blank W/N cell outside the screen
            out += static_cast<char>(cell.ch);
            out += static_cast<char>(cell.attr);
            tagged |= cell.tag != 0;
        }
    // Tags follow all the pairs rather than being mixed in, and only if some cell has one. A
    // region of 2 by 10 cells gives 40 bytes, or 60 with tags.
    if (tagged) {
        out.reserve(n * 3);
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c) out += static_cast<char>(s.at(r, c).tag);
    }
    return out;
}

void RESTSCREEN(int top, int left, int bottom, int right, std::string_view saved) {
    CellScreen& s = videoScreen();
    top = clampRegion(top);
    left = clampRegion(left);
    bottom = clampRegion(bottom);
    right = clampRegion(right);
    if (bottom < top || right < left) return;
    // A short text restores what it holds; a text of three bytes a cell
    // carries the cells' code page tags after the pairs.
    const size_t cols = static_cast<size_t>(right - left + 1);
    const size_t n = static_cast<size_t>(bottom - top + 1) * cols;
    const size_t width = cols * 2;
    std::string_view tags;
    // The length alone tells the two forms apart, so a tagged text must be restored to a region
    // with as many cells as it was saved from.
    if (saved.size() == n * 3) {
        tags = saved.substr(n * 2);
        saved = saved.substr(0, n * 2);
    }
    // i steps through the pairs and k through the tags, a row at a time. For a region 10 wide, row
    // two starts at byte 20 and tag 10; a 30-byte text restores row one and five cells of row two.
    size_t i = 0, k = 0;
    for (int r = top; r <= bottom && i < saved.size(); ++r, i += width, k += cols)
        s.putPairs(r, left, saved.substr(i, std::min(width, saved.size() - i)),
                   k < tags.size() ? tags.substr(k, cols) : std::string_view{});
}

ScreenRegion::ScreenRegion(int top, int left, int bottom, int right)
    : top_(top), left_(left), bottom_(bottom), right_(right), saved_(SAVESCREEN(top, left, bottom, right)) {}

// Names the real corners because RESTSCREEN, unlike SAVESCREEN, takes -1 literally.
ScreenRegion::ScreenRegion() : ScreenRegion(0, 0, MAXROW(), MAXCOL()) {}

ScreenRegion::~ScreenRegion() {
    if (active_) show();
}

void ScreenRegion::restore() {
    if (active_) show();
    // Keeps the destructor from putting the region back a second time, over whatever has been
    // drawn since.
    active_ = false;
}

// Does not look at active_, so it puts the region back even after keep() or restore().
void ScreenRegion::show() const { RESTSCREEN(top_, left_, bottom_, right_, saved_); }

int screenTextCodePage() { return codePageOfTag(textTag()); }

// The old tag is saved before the new one is set, so guards nest as long as they end in reverse
// order, which scoping ensures.
ScreenTextCodePage::ScreenTextCodePage(int cp) : old_(textTag()) { textTag() = screenTagOf(cp); }
ScreenTextCodePage::~ScreenTextCodePage() { textTag() = old_; }

void DISPBEGIN() { ++dispDepth(); }

void DISPEND() {
    // A DISPEND without its DISPBEGIN is ignored, so the depth cannot go negative and upset later
    // brackets.
    if (dispDepth() == 0) return;
    if (--dispDepth() == 0) presentScreen();
}

int DISPCOUNT() { return dispDepth(); }

void presentScreen() {
    if (dispDepth() > 0) return;
    if (Backend* b = currentBackend()) b->present(videoScreen());
}

void presentIfResized() {
    Backend* b = currentBackend();
    // An open bracket still holds this back, since presentScreen() then returns at once.
    if (b && b->resizePending()) presentScreen();
}

void bell() {
    if (Backend* b = currentBackend()) b->bell();
}

}  // namespace dovrel
