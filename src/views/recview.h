// The vertical record layout: one record, one field per screen row.
//
// Each row reads "Custname..:SMITH": the field name with its first letter
// in upper case and the rest in lower case, filled with dots to ten
// characters, a colon, and the field's value as text, cut at the right edge
// of the data area. The value therefore always begins in column
// LeftColumn + 11 (the record editor places its entries there). The view's
// cursor moves between fields; the record changes only by the commands that
// move the record pointer, which set Refresh.
//
//   TopRow - 3   Record:12/340          <Deleted>             ↑↓
//   TopRow - 2   Field:3/8
//   TopRow - 1   ════════════════════════════════════════════
//   TopRow ..    Name......:SMITH JOHN
//
// The view's UserSlot holds four elements, which the window code and the
// record editor read:
//   1  the title block (the window's table name)
//   2  the current field number, 1 at the start (the layout's mark: a
//      window whose view has a number here shows the vertical layout)
//   3  a block that draws the separator row
//   4  the status display the view had before it was replaced
//
// Guarantees:
//  - drawing a row never moves the record pointer: the skipper steps the
//    field number only, so the whole area shows one record;
//  - a full redraw reads the current record from the file again first, so
//    a change another user made to it is shown;
//  - at end of file (an empty table) every row is blank and no "Record:"
//    text is written, except while a record is being added (Adding);
//  - every drawing has the view's own work area selected and gives the
//    caller's selection, colour and cursor back.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/table/selectedarea.h"
#include "views/qelviewit.h"

namespace dovrel {

// Column offset, from LeftColumn, of the values of the vertical layout.
inline constexpr int kRecordValueColumn = 11;

class dViewREC : public QelViewit {
public:
    // A vertical view of work area `area` over the data area
    // top..bottom, left..right; fields gives the fields shown, in order
    // (asked at every use, so a changed field list is followed).
    dViewREC(int top, int left, int bottom, int right, int area, std::function<std::vector<FieldSpec>()> fields);

    // The work area shown.
    int WorkArea;
    // The fields shown, in order.
    std::function<std::vector<FieldSpec>()> Fields;
    // Set while a record is being added and is not yet in the table: the
    // work area stands on the blank record after the last, which the view
    // shows field by field (its number is the one the record will take when
    // nobody appends first).
    bool Adding = false;

    // Reads the current record again, then redraws as the base view does.
    QelViewit& RefreshAll(std::optional<int> row = std::nullopt, bool interruptible = true) override;

    // The current field number (UserSlot element 2) and storing it.
    int FieldNumber() const;
    void FieldNumber(int k);
    int FieldCount() const;
};

// The row drawer: clears the cursor row and writes the current field's
// line there; a filler row, or any row at end of file, is blanks. Returns
// the text for the base class to write ("" when the row was drawn).
std::string RECDISPLAY(dViewREC& view, bool flag);
// The skipper: steps the field number by up to n, never before the first
// or past the last field, and returns the signed count of steps. Without a
// record (end of file) nothing moves.
int RECSKIPPER(dViewREC& view, int n);
// Writes the separator row (TopRow - 1) of the view: the character repeated
// across the data area.
void DRAWLINE(QelViewit& view, const std::string& character);
// The status display: "Record:n/count" and the deleted marker on the status
// row, "Field:k/n" on the row below, then the previous status display (the
// seven-cell status text at the right).
void RECSTATUS(dViewREC& view, std::optional<int> code);

// The deleted marker of the vertical layout.
inline constexpr const char* kDeletedMarker = "<Deleted>";

// A vertical view made ready for a window: styled, its callbacks set,
// UserSlot filled with the title block, field 1, the separator block for
// `head` and the previous status display.
std::shared_ptr<dViewREC> makeRecordView(int top, int left, int bottom, int right, int area,
                                         std::function<std::vector<FieldSpec>()> fields, const Value& titleBlock,
                                         const std::string& head);

// The line a field shows in the vertical layout, before it is cut to the
// area's width: "Name......:" and the value's text.
std::string recordLine(const std::string& fieldName, const Value& value);

}  // namespace dovrel
