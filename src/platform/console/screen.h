// The cell screen (the program's video memory) and the screen services.
//
// The screen is rows x 80 cells of {character byte, attribute}. The byte is
// code page 437 unless the cell's code page tag (codepage.h) says the cell
// shows a table's text in another code page: a table's bytes are kept as
// they are and drawn with their own glyphs, never converted on the way.
// Every screen service reads and writes only this buffer; a back end
// presents it. Writes outside the screen are clipped, never wrapped into
// other rows and never out of bounds. DISPBEGIN/DISPEND brackets nest and
// hold presentation until the outermost DISPEND.
//
// Coordinates are 0-based rows and columns as the family numbers them;
// MAXROW() is the last row, MAXCOL() the last column.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dovrel {

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    uint8_t tag = 0;  // code page of ch: 0 is 437 (screenTagOf)
    bool operator==(const Cell&) const = default;
};

// Cursor shapes of SETCURSOR: 0 hidden, 1 normal (underline), 2 lower half,
// 3 full block, 4 upper half.
inline constexpr int kCursorNone = 0;
inline constexpr int kCursorNormal = 1;
inline constexpr int kCursorHalf = 2;
inline constexpr int kCursorFull = 3;
inline constexpr int kCursorUpperHalf = 4;

// The video memory. One instance for the run, reached through videoScreen().
// Cell access is bounds-checked: reads outside give a blank cell, writes
// outside are ignored.
class CellScreen {
public:
    CellScreen(int rows = 25, int cols = 80);

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // Resizes to rows x cols and clears to blanks in attribute 0x07.
    void resize(int rows, int cols = 80);

    bool inside(int row, int col) const { return row >= 0 && row < rows_ && col >= 0 && col < cols_; }
    Cell at(int row, int col) const;
    void put(int row, int col, uint8_t ch, uint8_t attr, uint8_t tag = 0);
    // A code page 437 character in the cell's colour; the cell's colour
    // changed, its character (and code page) kept.
    void putChar(int row, int col, uint8_t ch);
    void putAttr(int row, int col, uint8_t attr);
    // Writes text from (row, col) in attr, its bytes in the code page of
    // tag, clipped at the right edge. Returns the column after the last
    // character written (which may be beyond the screen when text was
    // clipped).
    int write(int row, int col, std::string_view text, uint8_t attr, uint8_t tag = 0);
    // Writes character/attribute byte pairs from (row, col), clipped; an odd
    // last byte is ignored. tags (when given) holds one code page tag per
    // pair; without it the cells are code page 437.
    void putPairs(int row, int col, std::string_view pairs, std::string_view tags = {});
    // Gives columns left..right of row the code page tag (the column lines
    // of a table's row, for one, are the screen's own characters).
    void setTag(int row, int left, int right, uint8_t tag);
    void fill(int top, int left, int bottom, int right, uint8_t ch, uint8_t attr);
    // Copies the cells of columns left..right of row `from` onto row `to`
    // (both clipped to the screen); only a changed range is marked dirty.
    void copyRow(int from, int to, int left, int right);

    // Cursor position and shape as the back end should show it.
    int cursorRow() const { return curRow_; }
    int cursorCol() const { return curCol_; }
    int cursorShape() const { return curShape_; }
    void setCursor(int row, int col) {
        curRow_ = row;
        curCol_ = col;
    }
    void setCursorShape(int shape) { curShape_ = shape; }

    // Change tracking for back ends: a generation counter that grows on
    // every change, and each row's changed column range since the last
    // takeDirty() of that row (first > last when clean).
    uint64_t generation() const { return gen_; }
    bool rowDirty(int row, int& first, int& last) const;
    void clearDirty();
    void markAllDirty();

    const std::vector<Cell>& cells() const { return cells_; }

private:
    int rows_, cols_;
    std::vector<Cell> cells_;
    std::vector<int> dirtyFirst_, dirtyLast_;
    int curRow_ = 0, curCol_ = 0, curShape_ = kCursorNormal;
    uint64_t gen_ = 0;
    void touch(int row, int col);
};

// The one video memory of the run.
CellScreen& videoScreen();

// ---- screen services ------------------------------------------------------

int MAXROW();
int MAXCOL();
// Sets the screen to 25, 43 or 50 rows (80 columns); clears it and puts the
// cursor home. Returns false and changes nothing for any other size.
bool SETMODE(int rows, int cols = 80);
// True when the display shows colour (the back end's answer).
bool ISCOLOR();
// Blink setting: true means attribute bit 7 blinks, false (the program's
// choice for the whole run) means bit 7 is a bright background. Returns the
// old setting.
bool SETBLINK();
bool SETBLINK(bool on);
// Cursor shape (kCursor*); returns the old shape. Also SET(16).
int SETCURSOR();
int SETCURSOR(int shape);

// Moves the cursor (the screen position); no output.
void SETPOS(int row, int col);
// Moves the output position of the current device: the screen cursor, and
// when SET DEVICE is "PRINTER", the printer's line and column.
void DEVPOS(int row, int col);
// Writes text at the device position in the standard colour (or in the given
// colour specification's first pair) to the current device.
void DEVOUT(std::string_view text);
void DEVOUT(std::string_view text, std::string_view color);
// Writes text at the cursor in the standard colour to the screen, whatever
// the console setting says.
void DISPOUT(std::string_view text);
void DISPOUT(std::string_view text, std::string_view color);
// Console output: a carriage return and line feed, then the text (QOUT), or
// the text only (QQOUT). Goes to the screen when SET(17) is on, to the
// printer when SET(23) is on, to the print file when one is set (SET(24)).
// A print-file or printer write that fails raises an error object.
void QOUT(std::string_view text = {});
void QQOUT(std::string_view text);
// A form feed to the printer and the print file (when printing is on).
void EJECT();
int ROW();
int COL();

// The default frame: single lines, "┌─┐│┘─└│" in code page 437.
extern const char* const kFrameSingle;
// Double lines "╔═╗║╝═╚║".
extern const char* const kFrameDouble;

// Draws a frame clockwise from the top-left corner: 8 characters (top-left,
// top, top-right, right, bottom-right, bottom, bottom-left, left) and an
// optional ninth fill character for the inside. An empty frame text gives
// the default frame; a shorter text repeats its last character. Drawn in the
// standard colour, or in the given colour pair. Clipped at the screen edges;
// a box with bottom < top or right < left draws nothing. The cursor ends at
// (top + 1, left + 1).
void DISPBOX(int top, int left, int bottom, int right, std::string_view frame = {});
void DISPBOX(int top, int left, int bottom, int right, std::string_view frame, std::string_view color);

// SCROLL(): clears the whole screen. With a region and vert = 0 the region
// is cleared; vert > 0 moves its contents up by vert rows (new blank rows at
// the bottom), vert < 0 down. horiz likewise moves contents left (> 0) or
// right (< 0). Blanks take the standard colour. Clipped at the edges.
void SCROLL();
void SCROLL(int top, int left, int bottom, int right, int vert = 0, int horiz = 0);

// SAVESCREEN returns the region's cells as character/attribute byte pairs,
// row by row. When a cell of the region shows a table's text in a code
// page other than 437, one code page tag per cell follows the pairs (the
// text is then 3 bytes a cell), so RESTSCREEN puts back the same glyphs;
// a region of the program's own text is pairs only, as it always was. Cells beyond the screen's edge are saved as blank/0x07 so the
// region's size stays what was asked; RESTSCREEN puts back exactly the cells
// that lie on the screen and skips the rest. A text shorter than the region
// restores what it holds. For SAVESCREEN a bottom or right of -1 (the
// defaults) means the last row or column.
std::string SAVESCREEN(int top = 0, int left = 0, int bottom = -1, int right = -1);
void RESTSCREEN(int top, int left, int bottom, int right, std::string_view saved);

// A screen region saved when the guard is made and put back when the guard
// ends, on every way out of its scope: a return, a break, an error
// unwinding through it. The one way to borrow part of the screen for a box,
// a notice or a dialog. keep() leaves what was drawn there (nothing is put
// back); restore() puts the region back at once and ends the guard; show()
// puts it back and keeps guarding (for redrawing over a saved background).
class ScreenRegion {
public:
    ScreenRegion(int top, int left, int bottom, int right);
    // The whole screen.
    ScreenRegion();
    ~ScreenRegion();
    ScreenRegion(const ScreenRegion&) = delete;
    ScreenRegion& operator=(const ScreenRegion&) = delete;

    void keep() { active_ = false; }
    void restore();
    void show() const;
    // The saved cells, as SAVESCREEN gave them.
    const std::string& cells() const { return saved_; }

private:
    int top_, left_, bottom_, right_;
    std::string saved_;
    bool active_ = true;
};

// The code page of the text that DISPOUT, DEVOUT and QOUT write to the
// screen: 437 (the program's own text) unless a guard says that a table's
// text in another code page is being written. Frames, labels and every
// text of the program are written outside such a guard.
int screenTextCodePage();
class ScreenTextCodePage {
public:
    explicit ScreenTextCodePage(int cp);
    ~ScreenTextCodePage();
    ScreenTextCodePage(const ScreenTextCodePage&) = delete;
    ScreenTextCodePage& operator=(const ScreenTextCodePage&) = delete;

private:
    uint8_t old_;
};

// Presentation bracket: output is not presented while any bracket is open.
void DISPBEGIN();
void DISPEND();
int DISPCOUNT();

// Presents the screen now unless a bracket is open (the back end sends only
// changed cells). The console calls this before every wait for input.
void presentScreen();
// For long commands, as they go: when the terminal has been resized since
// the last presentation, presents the screen now (the back end then clears
// the terminal and sends every cell, so the command's progress line shows
// at once in the new size); otherwise it costs one flag test.
void presentIfResized();
// Sounds the bell (when SET(26) allows: bell() always rings, the setting is
// for callers that ring on errors).
void bell();

}  // namespace dovrel
