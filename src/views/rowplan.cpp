// The row plan of the table browse (see rowplan.h).
#include "views/rowplan.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "platform/files/text.h"
#include "platform/table/workarea.h"
#include "platform/value/convert.h"
#include "platform/value/valueset.h"

namespace dovrel {

bool plainName(const std::string& n) {
    if (n.empty() || n.size() > 10) return false;
    if (!(std::isalpha(static_cast<unsigned char>(n[0])) || n[0] == '_')) return false;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return upperCase(n) != "NIL";
}

size_t dateTextWidth() {
    static uint64_t made = 0;
    static size_t width = 0;
    if (made != dateShapeSerial()) {
        width = DTOC(0).size();
        made = dateShapeSerial();
    }
    return width;
}

int displayWidth(const FieldSpec& field) {
    switch (field.type) {
        case 'L': return 3;                                  // ".T." / ".F."
        case 'M': return 10;                                 // "  <memo>  "
        case 'D': return static_cast<int>(dateTextWidth());  // 8 with the default format
        default: return std::max(field.len, 0);
    }
}

void RowPlan::begin() { pending_.clear(); }

bool RowPlan::addColumn(const WorkArea* a, const FieldSpec& field, int w, int direction) {
    Column c;
    const int pos = a && a->used() ? a->fieldPosOf(field) : 0;  // the field itself, also when another has its name
    if (!plainName(field.name) && pos == 0) {
        c.kind = ' ';  // SPACE(w)
        c.width = w;
    } else {
        if (field.type == 'M') {
            c.kind = 'M';
        } else {
            if (pos == 0) return false;  // the block reads such a name as a variable
            const FieldDesc& d = a->fields()[static_cast<size_t>(pos - 1)];
            const char kind = field.type == 'N' || field.type == 'D' || field.type == 'L' ? field.type : 'C';
            // Any other pairing is the block's to make (or to report).
            if (d.type != kind) return false;
            c.kind = kind;
            c.pos = pos;
            c.name = d.name;
            c.off = d.offset;
            c.len = d.len;
            c.dec = d.dec;
        }
        if (w > displayWidth(field)) c.width = w;
    }
    if (direction == 1)
        pending_.push_back(std::move(c));
    else
        pending_.insert(pending_.begin(), std::move(c));
    return true;
}

void RowPlan::finish(bool usable, uint64_t line, const std::string& sep) {
    columns_ = std::move(pending_);
    pending_.clear();
    usable_ = usable;
    table_ = 0;
    line_ = line;
    sep_ = sep;
}

void RowPlan::buildTemplate(int W) {
    // Every column's place in the row, the column lines between them and
    // the blanks of SPACE() columns stand in the template; a row writes
    // only its columns' texts over it.
    const size_t dateWidth = dateTextWidth();
    template_.clear();
    for (size_t i = 0; i < columns_.size(); ++i) {
        Column& c = columns_[i];
        if (i != 0) template_ += sep_;
        c.at = template_.size();
        if (c.width >= 0)
            c.span = static_cast<size_t>(c.width);
        else if (c.kind == 'L')
            c.span = 3;
        else if (c.kind == 'M')
            c.span = 10;
        else if (c.kind == 'D')
            c.span = dateWidth;
        else
            c.span = c.len;
        template_.append(c.span, ' ');
    }
    template_.resize(static_cast<size_t>(std::max(W, 0)), ' ');
    templateLine_ = line_;
    templateWidth_ = W;
    templateDates_ = dateShapeSerial();
}

bool RowPlan::make(const WorkArea& area, int W) {
    const WorkArea* a = &area;
    if (!a->used()) return false;
    // The fields are looked at again only when another table has been
    // opened in the area since they were last found as laid out.
    if (a->openSerial() != table_) {
        const std::vector<FieldDesc>& fields = a->fields();
        for (const Column& c : columns_) {
            if (c.pos == 0) continue;
            if (static_cast<size_t>(c.pos) > fields.size()) return false;
            const FieldDesc& d = fields[static_cast<size_t>(c.pos - 1)];
            if (d.type != c.kind || d.len != c.len || d.offset != c.off || d.dec != c.dec || d.name != c.name)
                return false;
        }
        table_ = a->openSerial();
    }
    if (templateLine_ != line_ || templateWidth_ != W || templateDates_ != dateShapeSerial()) buildTemplate(W);
    const size_t width = template_.size();
    char* row = template_.data();
    const char* rec = a->record();
    std::string made;
    for (const Column& c : columns_) {
        if (c.kind == ' ' || c.at >= width) continue;
        const char* p = rec + c.off;
        std::string_view text;
        switch (c.kind) {
            case 'C': text = std::string_view(p, c.len); break;
            case 'N':
                if (numericFieldIsStrText(p, c.len, c.dec)) {
                    text = std::string_view(p, c.len);
                } else {
                    made = numericFieldText(p, c.len, c.dec);
                    text = made;
                }
                break;
            case 'D':
                made = DTOC(dateFromDtos(std::string_view(p, c.len)));
                text = made;
                break;
            case 'L': text = *p == 'T' || *p == 't' || *p == 'Y' || *p == 'y' ? ".T." : ".F."; break;
            default: text = a->memoMissing() ? "<missing> " : "  <memo>  "; break;
        }
        // A text without PADR that is not as wide as laid out would move
        // the columns after it: the block makes such a row.
        if (c.width < 0 && text.size() != c.span) return false;
        const size_t room = std::min(c.span, width - c.at);
        const size_t n = std::min(text.size(), room);
        std::memcpy(row + c.at, text.data(), n);
        if (n < room) std::memset(row + c.at + n, ' ', room - n);
    }
    return true;
}

}  // namespace dovrel
