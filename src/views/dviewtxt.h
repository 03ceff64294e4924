// dViewTXT: a view over a text file, read line by line in both directions
// without loading it.
//
// The source is an open file handle (opened read-only by the owner, who also
// closes it). Between calls the handle stands at the start of the current
// row and Line holds that row's text without its line end.
//
// Rows. A line ends at a line feed, with or without a carriage return before
// it, so DOS (CR LF) and Linux (LF) text files show the same rows; a lone CR
// is part of the text. The last line needs no line end. At most MaxLineLen
// bytes of a line make one row: a longer line is cut there, the two bytes
// after the cut are passed over and the rest of the line continues on the
// next row (a 150-byte line with a line length of 100 shows bytes 1..100,
// then 103..150). A line end that begins inside those two bytes ends the
// line.
//
// Going up over a line longer than MaxLineLen cannot know where its first
// row began without reading the whole line, so rows met that way are laid
// out from the line's end: its last row holds its last MaxLineLen bytes and
// each row above lies MaxLineLen + 2 bytes before the one below it, down to
// the line's first row, which holds what is left. The view remembers the
// few row boundaries it cannot work out again from the bytes around them
// (the first row of such a line, and the last row of a long line met going
// down), so going down again shows exactly the rows seen going up, and the
// other way round.
//
// Guarantees:
//  - Every move reads at most MaxLineLen + 5 bytes with one read into a
//    buffer kept for the view's life: any file size is viewed in fixed
//    memory and a move costs the same at the end of a huge file as at its
//    start.
//  - A read that delivers nothing counts as the end of the file; no read or
//    seek error is raised.
//  - A file whose first and last 64 KiB are valid UTF-8 with at least one
//    character beyond ASCII is shown decoded, each character in one screen
//    cell (its code page 437 glyph, a look-alike, or the stand-in
//    kUnmappableGlyph); any other file shows its bytes as code page 437.
//    Panning counts the characters shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "views/qelviewit.h"

namespace dovrel {

// The cell shown for a character of a UTF-8 file that the screen has no
// glyph or look-alike for: a small square.
inline constexpr uint8_t kUnmappableGlyph = 0xFE;

// The screen byte (code page 437 glyph) for a character: control characters
// as their own bytes (the console shows their glyphs), the glyphs of code
// page 437 including the symbols of its control range (U+263A as 1, U+2191
// as 24 ...), a few look-alikes (curly quotes, dashes, no-break space), and
// kUnmappableGlyph for anything else.
uint8_t screenGlyphOf(char32_t u);

// UTF-8 text as screen bytes, one per character; a byte that starts no
// valid character shows as kUnmappableGlyph.
std::string utf8ToScreen(std::string_view text);

// True when the bytes are UTF-8 with at least one character beyond ASCII,
// a character cut off by the end of the bytes allowed (and, when
// cutAtStart, continuation bytes at their start).
bool looksUtf8(std::string_view bytes, bool cutAtStart = false);

class dViewTXT : public QelViewit {
public:
    // A styled view over the data area top..bottom, left..right of the open
    // file handle: FilePos is the handle's position now, FileLen the file's
    // length, and the handle is left where it was.
    dViewTXT(int top, int left, int bottom, int right, int handle);

    // ---- exported ----
    int Handle;
    // Bytes read for one row, and the pan limit (LeftPosition stops at
    // MaxLineLen - Width).
    int MaxLineLen = 512;
    // Columns of the data area.
    int Width;
    // First character of each line shown in the data area's first column.
    int LeftPosition = 1;
    // Columns moved by one Left or Right.
    int TabDisplacement = 5;

    // ---- read-only ----
    // Byte offset of the start of the current row; the file length after
    // dvLast.
    int64_t FilePos() const { return FilePos_; }
    int64_t FileLen() const { return FileLen_; }
    // The current row's bytes, without a line end.
    const std::string& Line() const { return Line_; }
    // The file is shown decoded as UTF-8.
    bool Utf8() const { return utf8_; }
    // The current row is the file's last (nothing follows it).
    bool onLastRow() const { return row_.next >= FileLen_; }
    // The current row as the screen shows it: one byte (glyph) per
    // character.
    std::string shownLine() const;

    // dvReadLn, then the base class's full redraw.
    QelViewit& Activate(std::optional<int> row = std::nullopt) override;
    // Left 19, Right 4, Ctrl-Home 29 and Ctrl-End 23 pan; every other key
    // goes to the base class.
    bool StandardKeys(int key) override;

    // Panning: each redraws the whole area when LeftPosition changes and
    // only the current row otherwise.
    virtual void Left();
    virtual void Right();
    virtual void PanEnd();
    virtual void PanHome();

    // The first row of the file.
    virtual void dvFirst();
    // The last row of the file; FilePos becomes FileLen.
    virtual void dvLast();
    // Moves up to |n| rows and returns the signed count moved; a step that
    // fails (or leaves While() false) goes back to the last good row.
    virtual int dvSkipper(int n);
    // The next / previous row; false (nothing changed) at the end / start.
    virtual bool dvNextLn();
    virtual bool dvPrevLn();
    // Reads the row at the handle's position; false, Line kept, when
    // nothing is there.
    virtual bool dvReadLn();
    // The row at offset; returns the new FilePos.
    virtual int64_t dvFileSet(int64_t offset);

private:
    // One row: its bytes are [start, contentEnd), the next row starts at
    // next. cut: the line goes on past this row. continues: the next row
    // is the same line's continuation (not the start of a line).
    struct Row {
        int64_t start = 0;
        int64_t contentEnd = 0;
        int64_t next = 0;
        bool cut = false;
        bool continues = false;
    };

    // The row starting at p, its bytes into line; false when nothing is
    // there.
    bool rowAt(int64_t p, Row& row, std::string& line);
    // The row that ends where the row at p begins; false at the start.
    bool rowBefore(int64_t p, Row& row, std::string& line);
    // Reads up to count bytes at offset into buf_. The handle is left after
    // them: every caller puts it on the row it ends on (becomeRow) or back
    // on the current one.
    size_t readAt(int64_t offset, size_t count);
    void remember(const Row& row);
    const Row* rememberedFrom(int64_t start) const;
    const Row* rememberedTo(int64_t next) const;
    void becomeRow(const Row& row, std::string&& line);
    size_t maxLen() const;

    int64_t FilePos_ = 0;
    int64_t FileLen_ = 0;
    std::string Line_;
    Row row_;  // the current row
    bool utf8_ = false;
    std::string buf_;  // the read buffer
    // Row boundaries that cannot be worked out again from nearby bytes,
    // oldest first, at most kRemembered of them.
    std::vector<Row> remembered_;
};

}  // namespace dovrel
