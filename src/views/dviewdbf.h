// dViewDBF: the horizontal table browse, one record per screen row.
//
// The chosen fields stand side by side in columns separated by a vertical
// line, under a row of column headings and a separator row; the row above
// the headings (the status row, TopRow - 3) shows the record number at the
// left, a deleted-record marker centred and the base view's status text at
// the right. When the fields do not all fit the view pans by whole fields,
// and the separator row shows "◄◄" / "►►" at its ends while fields lie off
// the screen to the left / right.
//
//   TopRow - 3   Record:12/340        «Deleted»             ↑↓
//   TopRow - 2   NAME       CITY       AMOUNT
//   TopRow - 1   ══════════╤══════════╤═══════════════ ►►
//   TopRow ..    SMITH JOHN│BOSTON    │     12.50
//
// A record row is the value of one xBase expression built from the fields
// that fit (the line expression), compiled once per layout, with the table
// positioned on that row's record. The row is made straight from the
// record's bytes by a plan laid out with the expression, column by column
// as its parts would make it; the compiled block makes every row the plan
// cannot vouch for (and the filler rows). Column
// width is the larger of the heading's length and the field's width (a
// logical field's width counts as 3). Every full redraw lays the line out
// again for the current width, fields and headings.
//
// Guarantees:
//  - the line expression text never exceeds kMaxLineExpr characters; a
//    field that would take it beyond stops the layout, even with room left;
//  - the first field of a layout is always shown, cut at the right edge
//    when it is wider than the view;
//  - every method and callback that touches the table selects WorkArea for
//    its work and gives the previously selected area back, also when an
//    error unwinds it;
//  - a field name that is not a plain name (as a damaged or foreign file
//    may hold) is read by its position, so no name can change what the
//    line expression does;
//  - the view is a styled view: the rows below the last record are drawn
//    as blank records, so they still show the column lines.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/table/workarea.h"
#include "views/qelviewit.h"
#include "views/rowplan.h"

namespace dovrel {

// The longest line expression text a layout may build.
inline constexpr size_t kMaxLineExpr = 250;

// The column width of a field: the larger of its heading's length and the
// width its values are shown in (the field's own width; 3 for a logical
// field, which shows ".T."; 10 for a memo, "  <memo>  "; a date as wide as
// DTOC makes it, 8 with the default format).
int columnWidth(const FieldSpec& field, const std::string& heading);

class dViewDBF : public QelViewit {
public:
    // A browse of work area `area` (default: the selected one) over the data
    // area top..bottom, left..right; Structure and Headings come from that
    // area's table.
    dViewDBF(int top, int left, int bottom, int right, std::optional<int> area = std::nullopt);

    // ---- exported ----
    std::string Head = "\xC4";          // fill character of the separator row
    std::string HeadSep = "\xC2";       // junction above each column line
    std::string ColSep = "\xB3";        // column line between fields
    int LeftPosition = 1;               // index in Structure of the leftmost field shown
    std::vector<FieldSpec> Structure;   // the fields to show, in order
    std::vector<std::string> Headings;  // one heading per Structure entry
    int WorkArea;                       // the work area browsed

    // Panning by whole fields: Left brings one field back, Right drops the
    // leftmost one, PanHome goes back to the first field, PanEnd to the
    // leftmost start from which the last field is still shown. A move that
    // cannot be made redraws the current row only.
    virtual void Left();
    virtual void Right();
    virtual void PanEnd();
    virtual void PanHome();

    // The first drawing and the full redraw: both lay the line out again and
    // redraw the headings. A row passed in is ignored: the cursor keeps its
    // row.
    QelViewit& Activate(std::optional<int> row = std::nullopt) override;
    QelViewit& RefreshAll(std::optional<int> row = std::nullopt, bool interruptible = true) override;
    // Left, Right, Ctrl-Home and Ctrl-End pan; every other key goes to the
    // base view.
    bool StandardKeys(int key) override;
    // The record information on the status row and the panning marks.
    virtual void RecInfo();
    // Draws the current record's row (flag false: a blank filler row) and,
    // after a layout change, the headings and the separator row. Returns "".
    virtual std::string DBFline(bool flag);

    // ---- the current layout, read-only ----
    const std::string& HeadLine() const { return HeadLine_; }
    const std::string& TopLine() const { return TopLine_; }
    // The line expression text of the last layout (without its block braces).
    const std::string& LineExpression() const { return lineText_; }
    bool LastFieldDisplayed() const { return LastFieldDisplayed_; }
    bool PositionChanged() const { return PositionChanged_; }
    // Columns taken by the fields and separators of the last layout.
    int Width() const { return Width_; }

protected:
    // Lays out as many fields as fit, from LeftPosition rightwards
    // (direction 1), or from the last field leftwards (any other direction:
    // the result is then the leftmost field index laid out).
    virtual std::optional<int> BuildLine(int direction);
    // Adds one field's heading, separator piece and column separator.
    virtual void LineFill(int w, const std::string& heading, int direction);
    // PositionChanged, a new layout and the base view's full redraw.
    void rebuild();
    // The data area's width.
    int areaWidth() const { return RightColumn - LeftColumn + 1; }
    // The code page of the browsed table's text (kept while the same table
    // stays open in the area).
    int codePage();
    // Writes a record's row at the cursor: the table's text in its code
    // page, the column lines in the screen's.
    void showRow(const std::string& text);

private:
    std::string HeadLine_;
    std::string TopLine_;
    std::vector<int> colLines_;  // where each column line starts in a row
    int codePage_ = 0;
    uint64_t codePageSerial_ = 0;
    std::string lineText_;      // the expression text being built
    std::string compiledText_;  // the text the block was made from
    std::shared_ptr<CodeBlock> CompiledLine_;
    uint64_t lineSerial_ = 0;  // counts the blocks made, so a row's text names its block
    std::string fillerText_;   // a filler row of the compiled layout
    bool fillerValid_ = false;
    uint64_t fillerDates_ = 0;  // dateShapeSerial() fillerText_ was made under
    bool PositionChanged_ = false;
    int Width_ = 0;
    int cCount_ = 0;
    bool LastFieldDisplayed_ = false;

    // What the last forward layout was built from; a layout from the same
    // inputs is not built again.
    struct LayoutInputs {
        std::vector<FieldSpec> structure;
        std::vector<std::string> headings;
        int leftPosition = 0, width = 0;
        std::string head, headSep, colSep;
        int area = 0;
        std::string table;
        int dateWidth = 0;
    };
    std::optional<LayoutInputs> built_;

    // The text last made for each data row of the area, with everything it
    // was made from: the compiled line, the area's width, the record number
    // and bytes and the date picture. The same inputs give the same text, so a row drawn
    // again (the bar put on or taken off) is not evaluated again.
    struct RowText {
        uint64_t line = 0;  // lineSerial_ of the block that made it; 0 = none
        uint32_t recno = 0;
        int width = 0;  // of the data area
        std::string record;
        uint64_t dates = 0;  // dateShapeSerial() when made
        std::string text;
    };
    std::vector<RowText> rowTexts_;
    RowText* rowTextSlot();

    // The text a field contributes to the line expression.
    std::string fieldText(const FieldSpec& field, int w) const;

    // Rows made straight from the record's bytes (rowplan.h).
    RowPlan plan_;
    std::string rowBuf_;  // the row being made, kept for its capacity
    // True when the forward layout built last had the inputs the view has now.
    bool sameLayout() const;
    // Makes the line block from lineText_ (kept while the text is the same).
    void compileLine();
    std::string headingOf(size_t i) const;
};

}  // namespace dovrel
