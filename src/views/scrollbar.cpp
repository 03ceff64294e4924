// QelVBar / QelHBar drawing: full draws on Show and ReDraw, two-cell thumb
// moves on Update.
#include "views/scrollbar.h"

#include "platform/console/color.h"
#include "platform/console/screen.h"

namespace dovrel {

namespace {
constexpr char kTrack = '\xB1';  // ▒
constexpr char kThumb = '\xDB';  // █
// These codes lie in the control range, and the left arrow (1B) comes after the right one (1A), so
// the pairs cannot be told from their order.
constexpr char kArrowUp = '\x18';
constexpr char kArrowDown = '\x19';
constexpr char kArrowLeft = '\x1B';
constexpr char kArrowRight = '\x1A';
}  // namespace

QelScrollBar::QelScrollBar(int top, int left, int bottom, int right, long total)
    : TopRow(top), LeftColumn(left), BottomRow(bottom), RightColumn(right), Bar100(total) {
    // Both colours start as the one in force at construction, so the thumb differs from the track
    // by its character alone until the owner sets InverseColor.
    StandardColor = SETCOLOR();
    InverseColor = StandardColor;
}

// The two arrows take the end cells: rows 5 to 14 leave 14 - 5 - 1 = 8 track cells. A bar of two
// cells or fewer gives 0 or less.
int QelScrollBar::trackCells() const { return vertical() ? BottomRow - TopRow - 1 : RightColumn - LeftColumn - 1; }

int QelScrollBar::thumbCell(long position) const {
    const int cells = trackCells();
    if (cells < 1) return 0;
    // The order of the tests matters: a total of 0 or less puts the thumb on
    // the last cell for every position above 1, and no division is made.
    if (position <= 1) return 1;
    if (position >= Bar100) return cells;
    // With 8 cells and a total of 200, position 50 gives 50 * 8 / 200 = cell 2, and position 10
    // gives 0.4, which the clamp below lifts to 1. The long double keeps the product from
    // overflowing a long.
    const long double k = static_cast<long double>(position) * cells / Bar100;
    const int cell = static_cast<int>(k);
    return cell < 1 ? 1 : (cell > cells ? cells : cell);
}

void QelScrollBar::cellOf(int k, int& row, int& col) const {
    if (vertical()) {
        row = TopRow + k;
        col = RightColumn;
    } else {
        row = BottomRow;
        col = LeftColumn + k;
    }
}

// Leaves the colour and the cursor changed; Update, its caller, puts both back when the drawing is
// done.
void QelScrollBar::putCell(int row, int col, char ch, const std::string& color) const {
    SETCOLOR(color);
    SETPOS(row, col);
    DISPOUT(std::string(1, ch));
}

void QelScrollBar::saveRect(int& top, int& left, int& bottom, int& right) const {
    if (vertical()) {
        top = TopRow;
        bottom = BottomRow;
        left = right = RightColumn;
    } else {
        top = bottom = BottomRow;
        left = LeftColumn;
        right = RightColumn;
    }
}

void QelScrollBar::Show(std::optional<long> position) {
    if (!Hidden_) return;
    int t, l, b, r;
    saveRect(t, l, b, r);
    // The rectangle is kept beside the picture because the coordinates are public: Hide must
    // restore the place that was saved even if the owner has moved the bar since.
    savedTop_ = t;
    savedLeft_ = l;
    savedBottom_ = b;
    savedRight_ = r;
    Screen_ = SAVESCREEN(t, l, b, r);
    Hidden_ = false;
    nOnBar_ = 0;
    Update(position);
}

void QelScrollBar::Hide() {
    if (Hidden_) return;
    Hidden_ = true;
    RESTSCREEN(savedTop_, savedLeft_, savedBottom_, savedRight_, Screen_);
    Screen_.clear();
}

void QelScrollBar::ReDraw() {
    nOnBar_ = 0;
    Update();
}

void QelScrollBar::Update(std::optional<long> position) {
    if (position) Current_ = *position;
    if (Hidden_) return;
    const long pos = Current_;
    const int oldRow = ROW(), oldCol = COL();
    const std::string oldColor = SETCOLOR();

    const int cells = trackCells();
    const int k = thumbCell(pos);
    SETCOLOR(StandardColor);
    DISPBEGIN();
    int row, col;
    // A zero nOnBar_ asks for a full drawing. With no track cells k is 0 too, so such a bar draws
    // both arrows at every shown Update.
    if (nOnBar_ == 0) {
        cellOf(0, row, col);  // the first arrow stands just before track cell 1
        putCell(row, col, vertical() ? kArrowUp : kArrowLeft, StandardColor);
        for (int i = 1; i <= cells; ++i) {
            cellOf(i, row, col);
            if (i == k)
                putCell(row, col, kThumb, InverseColor);
            else
                putCell(row, col, kTrack, StandardColor);
        }
        if (vertical())
            putCell(BottomRow, RightColumn, kArrowDown, StandardColor);
        else
            putCell(BottomRow, RightColumn, kArrowRight, StandardColor);
    } else if (nOnBar_ != k) {
        cellOf(nOnBar_, row, col);
        putCell(row, col, kTrack, StandardColor);
        cellOf(k, row, col);
        putCell(row, col, kThumb, InverseColor);
    }
    DISPEND();
    nOnBar_ = k;
    SETCOLOR(oldColor);
    SETPOS(oldRow, oldCol);
}

}  // namespace dovrel
