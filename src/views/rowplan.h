// The row plan of the table browse: a record's row made straight from its
// bytes, column by column, as the parts of the browse's line expression
// (the field itself, DVB_S, DVB_D, DVB_L, DVB_M, PADR with blanks, SPACE)
// would make it, so that drawing a row costs no evaluation.
//
// A plan is laid out with the line, one column per field, and is good for
// the compiled line it was laid out with. It declines (the line block then
// makes the row): a column whose name is no field of the table or whose
// field no longer has the type, width, place and name it was laid out with;
// a text without PADR that is not as wide as laid out (it would move the
// columns after it). The browse never asks it for the record after the
// last. Its rows are the block's rows, character for character (the tests
// hold it to that).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/table/fielddesc.h"

namespace dovrel {

class WorkArea;

// The width DTOC gives under the current date picture, made once for each.
size_t dateTextWidth();
// The width a field's values are shown in: the field's own width; 3 for a
// logical field (".T."), 10 for a memo ("  <memo>  "), a date as wide as
// DTOC makes it.
int displayWidth(const FieldSpec& field);
// A name the line expression may use as it stands: letters, digits and
// underscores, starting with a letter or underscore, and not the NIL literal.
bool plainName(const std::string& name);

class RowPlan {
public:
    // A new layout: the columns are added in the order the layout lays
    // them out.
    void begin();
    // The column of field, w wide, added at the right (direction 1) or at
    // the left; false when the block must make every row of this layout.
    bool addColumn(const WorkArea* area, const FieldSpec& field, int w, int direction);
    // The layout is done: the plan is good (when usable) for the compiled
    // line numbered line, with sep as the column line between columns.
    void finish(bool usable, uint64_t line, const std::string& sep);

    // Whether the plan may make rows for the compiled line numbered line.
    bool goodFor(uint64_t line) const { return usable_ && line_ == line; }
    // Makes the current record's row of area, W wide; false when the plan
    // declines (see above). The row is row() until the next call.
    bool make(const WorkArea& area, int W);
    const std::string& row() const { return template_; }

private:
    struct Column {
        char kind = 'C';  // C N D L M, or ' ' for blanks
        int pos = 0;      // the field's position, 1-based (0 for M and blanks)
        std::string name;
        uint32_t off = 0, len = 0;
        int dec = 0;
        int width = -1;           // cut or filled with blanks to this width; -1: as made
        size_t at = 0, span = 0;  // its place in the row template
    };
    void buildTemplate(int W);

    std::vector<Column> columns_, pending_;
    bool usable_ = false;
    uint64_t line_ = 0;   // the compiled line the plan goes with
    uint64_t table_ = 0;  // openSerial() of the table the plan was checked against
    std::string sep_;
    // The row as wide as the area with the column lines in place, made for
    // the plan, the area's width and the date picture it names.
    std::string template_;
    uint64_t templateLine_ = 0, templateDates_ = 0;
    int templateWidth_ = -1;
};

}  // namespace dovrel
