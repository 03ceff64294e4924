// QelVBar and QelHBar: one-cell-wide scroll bars that show where a view's
// position lies within a total.
//
// A bar is an arrow at each end, a track between them and a thumb on the
// track. It only displays: it takes no keys or mouse events, its owner
// calls Update after every move and reads clicks on the arrow cells itself.
//
// Guarantees:
//  - Hidden after construction; Show remembers the screen under the bar once
//    and Hide puts it back.
//  - After the first drawing, moving the thumb rewrites exactly two cells
//    inside one DISPBEGIN/DISPEND bracket; a thumb that does not move
//    rewrites nothing.
//  - The thumb cell never divides by a total of zero or less: such a total
//    puts the thumb on the last cell for every position above 1.
//  - Every drawing restores the caller's cursor position and colour.
//
// A vertical bar uses only its RightColumn (rows TopRow..BottomRow); a
// horizontal bar only its BottomRow (columns LeftColumn..RightColumn).
#pragma once

#include <optional>
#include <string>

namespace dovrel {

class QelScrollBar {
public:
    virtual ~QelScrollBar() = default;

    int TopRow;
    int LeftColumn;
    int BottomRow;
    int RightColumn;
    // The position that puts the thumb at the end of the track.
    long Bar100;
    std::string StandardColor;  // arrows and track
    std::string InverseColor;   // the thumb; owners set a contrasting colour

    // Puts the bar on the screen at position (absent: the last one) when it
    // is hidden; nothing when it is already shown.
    void Show(std::optional<long> position = std::nullopt);
    void Activate(std::optional<long> position = std::nullopt) { Show(position); }
    // Takes the bar off the screen, restoring what lay under it.
    void Hide();
    // Records the position (absent: keeps the last one) and, when shown,
    // moves the thumb there.
    void Update(std::optional<long> position = std::nullopt);
    // Draws the whole bar again at the last position.
    void ReDraw();

    // Read-only state, for owners and tests.
    bool Hidden() const { return Hidden_; }
    long Current() const { return Current_; }
    // Track cell of the thumb now (1 = first), 0 = not drawn yet.
    int nOnBar() const { return nOnBar_; }
    // Number of track cells.
    int trackCells() const;
    // The track cell (1..trackCells()) the thumb takes at a position.
    int thumbCell(long position) const;

protected:
    QelScrollBar(int top, int left, int bottom, int right, long total);
    virtual bool vertical() const = 0;

private:
    std::string Screen_;
    int savedTop_ = 0, savedLeft_ = 0, savedBottom_ = 0, savedRight_ = 0;
    long Current_ = 0;
    bool Hidden_ = true;
    int nOnBar_ = 0;

    // Screen cell of track cell k (1-based), of the first and last arrow.
    void cellOf(int k, int& row, int& col) const;
    void putCell(int row, int col, char ch, const std::string& color) const;
    void saveRect(int& top, int& left, int& bottom, int& right) const;
};

class QelVBar : public QelScrollBar {
public:
    QelVBar(int top, int left, int bottom, int right, long total)
        : QelScrollBar(top, left, bottom, right, total) {}

protected:
    bool vertical() const override { return true; }
};

class QelHBar : public QelScrollBar {
public:
    QelHBar(int top, int left, int bottom, int right, long total)
        : QelScrollBar(top, left, bottom, right, total) {}

protected:
    bool vertical() const override { return false; }
};

}  // namespace dovrel
