// dViewDBF: layout of the line expression, headings and separator row,
// panning, the row drawer and the record information.
//
// The layout is rebuilt on every full redraw from changed inputs only; the
// compiled line block is kept while the expression text stays the same, so
// redrawing a page costs at most one evaluation of the block per row and no
// compilation. A row whose record, layout, width and date picture are those
// it was last drawn with, and the filler row of a layout, reuse their text.
#include "views/dviewdbf.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/console/color.h"
#include "platform/console/screen.h"
#include "platform/expr/expr.h"
#include "platform/value/convert.h"
#include "platform/value/valueset.h"

namespace dovrel {

namespace {

// Selects a work area for the length of a scope and gives the previously
// selected one back, on every path.
class AreaGuard {
public:
    explicit AreaGuard(int area) : prev_(SELECT()) {
        if (area != prev_) DBSELECTAR(area);
    }
    ~AreaGuard() {
        if (SELECT() != prev_) DBSELECTAR(prev_);
    }
    AreaGuard(const AreaGuard&) = delete;
    AreaGuard& operator=(const AreaGuard&) = delete;

private:
    int prev_;
};


// A name the line expression may use as it stands: letters, digits and
// underscores, starting with a letter or underscore, and not the NIL literal.
bool plainName(const std::string& n) {
    if (n.empty() || n.size() > 10) return false;
    if (!(std::isalpha(static_cast<unsigned char>(n[0])) || n[0] == '_')) return false;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    std::string up = n;
    for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return up != "NIL";
}

std::string repeatTo(const std::string& piece, int count) {
    std::string out;
    if (count <= 0 || piece.empty()) return out;
    while (static_cast<int>(out.size()) < count) out += piece;
    out.resize(static_cast<size_t>(count));
    return out;
}

std::string padTo(std::string s, int width, char fill = ' ') {
    if (width < 0) width = 0;
    s.resize(static_cast<size_t>(width), fill);
    return s;
}

std::string decimal(long v) { return std::to_string(v); }

}  // namespace

int displayWidth(const FieldSpec& field) {
    switch (field.type) {
        case 'L': return 3;                                  // ".T." / ".F."
        case 'M': return 10;                                 // "  <memo>  "
        case 'D': return static_cast<int>(DTOC(0).size());   // 8 with the default format
        default: return std::max(field.len, 0);
    }
}

int columnWidth(const FieldSpec& field, const std::string& heading) {
    return std::max(static_cast<int>(heading.size()), displayWidth(field));
}

dViewDBF::dViewDBF(int top, int left, int bottom, int right, std::optional<int> area)
    : QelViewit(top, left, bottom, right), WorkArea(area.value_or(SELECT())) {
    {
        AreaGuard guard(WorkArea);
        if (dovrel::WorkArea* a = workArea(WorkArea); a && a->used()) Structure = a->structure();
    }
    Headings.reserve(Structure.size());
    for (const FieldSpec& f : Structure) Headings.push_back(f.name);

    DataBlock = [this](bool flag) { return DBFline(flag); };
    SkipBlock = [this](int n) {
        AreaGuard guard(WorkArea);
        return dvSkip(n);
    };
    WhileBlock = [this] {
        AreaGuard guard(WorkArea);
        return !BOF() && !DBEOF();
    };
    GoTopBlock = [this] {
        AreaGuard guard(WorkArea);
        DBGOTOP();
    };
    GoBottomBlock = [this] {
        AreaGuard guard(WorkArea);
        DBGOBOTTOM();
    };
    // A record number puts the table back on a row's record in any order.
    PositionBlock = [this] {
        AreaGuard guard(WorkArea);
        return static_cast<long>(RECNO());
    };
    GoToBlock = [this](long recno) {
        AreaGuard guard(WorkArea);
        if (static_cast<long>(RECNO()) != recno || BOF() || DBEOF()) DBGOTO(recno);
    };
    // The record information always comes before the status text, except
    // while a full redraw is running.
    StatusBlock = [this](std::optional<int> code) {
        if (CurrentStatus != kStatusWait) RecInfo();
        dvStatus(code);
    };
    UseStyle = true;
}

std::string dViewDBF::headingOf(size_t i) const { return i < Headings.size() ? Headings[i] : std::string(); }

std::string dViewDBF::fieldText(const FieldSpec& field, int w) const {
    std::string ref;
    if (plainName(field.name)) {
        ref = field.name;
    } else {
        // A name the expression could misread is reached by its position.
        const dovrel::WorkArea* a = workArea(WorkArea);
        const int pos = a && a->used() ? a->fieldPos(field.name) : 0;
        if (pos == 0) return "space(" + decimal(w) + ")";
        ref = "fieldget(" + decimal(pos) + ")";
    }
    std::string text;
    switch (field.type) {
        case 'M': text = "dvb_m()"; break;
        case 'N': text = "dvb_s(" + ref + ")"; break;
        case 'D': text = "dvb_d(" + ref + ")"; break;
        case 'L': text = "dvb_l(" + ref + ")"; break;
        default: text = ref; break;
    }
    // Filled with blanks up to the heading's width.
    if (w > displayWidth(field)) text = "padr(" + text + "," + decimal(w) + ",[ ])";
    return text;
}

void dViewDBF::LineFill(int w, const std::string& heading, int direction) {
    const int W = areaWidth();
    Width_ += w;
    const int cut = std::min(w, W);
    std::string head = padTo(heading, cut, direction == 1 ? ' ' : '-');
    if (!(w >= W - 1 + static_cast<int>(ColSep.size()))) head += std::string(ColSep.size(), ' ');
    std::string top = repeatTo(Head, cut);
    if (!(w >= W - 1 + static_cast<int>(HeadSep.size()))) top += HeadSep;
    if (direction == 1) {
        HeadLine_ += head;
        TopLine_ += top;
    } else {
        HeadLine_ = head + HeadLine_;
        TopLine_ = top + TopLine_;
    }
    if (cCount_ != 0) {
        const std::string sep = "+[" + ColSep + "]+";
        if (direction == 1)
            lineText_ += sep;
        else
            lineText_ = sep + lineText_;
        Width_ += static_cast<int>(ColSep.size());
    }
}

bool dViewDBF::LayoutInputs::operator==(const LayoutInputs& o) const {
    if (structure.size() != o.structure.size()) return false;
    for (size_t i = 0; i < structure.size(); ++i) {
        const FieldSpec &a = structure[i], &b = o.structure[i];
        if (a.name != b.name || a.type != b.type || a.len != b.len || a.dec != b.dec) return false;
    }
    return headings == o.headings && leftPosition == o.leftPosition && width == o.width && head == o.head &&
           headSep == o.headSep && colSep == o.colSep && area == o.area && table == o.table &&
           dateWidth == o.dateWidth;
}

std::optional<int> dViewDBF::BuildLine(int direction) {
    AreaGuard guard(WorkArea);
    const int W = areaWidth();
    const int count = static_cast<int>(Structure.size());
    // A forward layout of the same fields, headings, start, width and
    // characters over the same table is the one already built.
    LayoutInputs inputs;
    if (direction == 1) {
        const dovrel::WorkArea* a = workArea(WorkArea);
        inputs = {Structure, Headings, LeftPosition, W, Head, HeadSep, ColSep, WorkArea,
                  a && a->used() ? a->path() : std::string(), static_cast<int>(DTOC(0).size())};
        if (built_ && *built_ == inputs && (CompiledLine_ || lineText_.empty())) return std::nullopt;
    }
    built_.reset();
    fillerValid_ = false;  // a new layout makes its own filler row
    lineText_.clear();
    HeadLine_.clear();
    TopLine_.clear();
    Width_ = 0;
    cCount_ = 0;

    const std::string sep = "+[" + ColSep + "]+";
    LeftPosition = std::clamp(LeftPosition, 1, std::max(count, 1));
    int i = direction == 1 ? LeftPosition : count;
    int lastLaid = 0, leftmost = count + 1;
    for (; direction == 1 ? i <= count : i >= 1; direction == 1 ? ++i : --i) {
        const FieldSpec& f = Structure[static_cast<size_t>(i - 1)];
        const std::string heading = headingOf(static_cast<size_t>(i - 1));
        const int w = columnWidth(f, heading);
        if (Width_ + w + static_cast<int>(ColSep.size()) > W && !lineText_.empty()) break;
        const std::string text = fieldText(f, w);
        // The separator counts too, so the whole text stays within the limit.
        const size_t extra = cCount_ != 0 ? sep.size() : 0;
        if (lineText_.size() + extra + text.size() > kMaxLineExpr) break;
        LineFill(w, heading, direction);
        if (direction == 1)
            lineText_ += text;
        else
            lineText_ = text + lineText_;
        cCount_ = 1;
        lastLaid = i;
        leftmost = i;
    }
    // The junction after the last column stands above nothing.
    if (TopLine_.size() >= HeadSep.size()) TopLine_.resize(TopLine_.size() - HeadSep.size());
    else TopLine_.clear();
    if (static_cast<int>(TopLine_.size()) < W)
        TopLine_ += repeatTo(Head, W - static_cast<int>(TopLine_.size()));
    if (static_cast<int>(TopLine_.size()) > W) TopLine_.resize(static_cast<size_t>(std::max(W, 0)));

    if (direction == 1) {
        LastFieldDisplayed_ = count == 0 || lastLaid == count;
        compileLine();
        inputs.leftPosition = LeftPosition;
        built_ = std::move(inputs);
        return std::nullopt;
    }
    LastFieldDisplayed_ = true;
    return std::max(1, std::min(leftmost, count));
}

void dViewDBF::compileLine() {
    if (lineText_.empty()) {
        fillerValid_ = false;
        CompiledLine_.reset();
        compiledText_.clear();
        return;
    }
    if (CompiledLine_ && compiledText_ == lineText_) return;
    fillerValid_ = false;
    compiledText_ = lineText_;
    CompiledLine_ = compileBlock("{ || " + lineText_ + "}");
    ++lineSerial_;
    if (!CompiledLine_) compiledText_.clear();
}

std::string dViewDBF::DBFline(bool flag) {
    AreaGuard guard(WorkArea);
    const int W = areaWidth();
    if (W <= 0) return "";
    if (PositionChanged_) {
        SETPOS(TopRow - 2, LeftColumn);
        DISPOUT(padTo(HeadLine_, W));
        SETPOS(TopRow - 1, LeftColumn);
        DISPOUT(TopLine_);
        PositionChanged_ = false;
        SETPOS(CurrentRow, LeftColumn);
    }
    // A filler row shows the blank record after the last one. Its text is
    // the same for every filler row (every column is blank at the end of
    // the table), so it is made once per layout and date picture; the
    // record under the row is put back afterwards, also when the
    // evaluation fails.
    std::string row;
    RowText* slot = flag && CompiledLine_ ? rowTextSlot() : nullptr;
    const dovrel::WorkArea* area = slot ? workArea(WorkArea) : nullptr;
    if (slot && area && area->used() && !DBEOF()) {
        const std::string_view bytes(area->record(), area->recordLength());
        const std::string picture = SETDATEFMT();
        if (slot->line == lineSerial_ && slot->width == W && slot->recno == RECNO() && slot->record == bytes &&
            slot->datePicture == picture) {
            SETPOS(CurrentRow, LeftColumn);
            DISPOUT(slot->text);
            return "";
        }
        slot->line = 0;  // filled in below once the text is made
        slot->recno = RECNO();
        slot->width = W;
        slot->record.assign(bytes);
        slot->datePicture = picture;
    } else {
        slot = nullptr;
    }
    if (!flag && fillerValid_ && fillerPicture_ != SETDATEFMT()) fillerValid_ = false;
    if (!flag && fillerValid_) {
        row = fillerText_;
    } else if (CompiledLine_) {
        const uint32_t recno = RECNO();
        if (!flag) DBGOTO(static_cast<long>(LASTREC()) + 1);
        Value v;
        try {
            v = CompiledLine_->eval({});
        } catch (...) {
            if (!flag) DBGOTO(recno);
            throw;
        }
        if (v.isChar()) row = std::move(v.s);
        if (!flag) {
            DBGOTO(recno);
            fillerText_ = row;
            fillerPicture_ = SETDATEFMT();
            fillerValid_ = true;
        }
    }
    row = padTo(std::move(row), W);
    if (slot) {
        slot->text = row;
        slot->line = lineSerial_;
    }
    SETPOS(CurrentRow, LeftColumn);
    DISPOUT(row);
    return "";
}

dViewDBF::RowText* dViewDBF::rowTextSlot() {
    const int rows = BottomRow - TopRow + 1;
    const int at = CurrentRow - TopRow;
    if (rows <= 0 || at < 0 || at >= rows) return nullptr;
    if (rowTexts_.size() != static_cast<size_t>(rows)) rowTexts_.assign(static_cast<size_t>(rows), RowText{});
    return &rowTexts_[static_cast<size_t>(at)];
}

void dViewDBF::rebuild() {
    AreaGuard guard(WorkArea);
    PositionChanged_ = true;
    BuildLine(1);
    QelViewit::RefreshAll();
}

QelViewit& dViewDBF::RefreshAll(std::optional<int>, bool interruptible) {
    AreaGuard guard(WorkArea);
    PositionChanged_ = true;
    BuildLine(1);
    QelViewit::RefreshAll(std::nullopt, interruptible);
    return *this;
}

QelViewit& dViewDBF::Activate(std::optional<int>) { return RefreshAll(); }

bool dViewDBF::StandardKeys(int key) {
    switch (key) {
        case 19: Left(); return true;
        case 4: Right(); return true;
        case 29: PanHome(); return true;
        case 23: PanEnd(); return true;
        default: return QelViewit::StandardKeys(key);
    }
}

void dViewDBF::Left() {
    AreaGuard guard(WorkArea);
    if (LeftPosition != 1 || PositionChanged_) {
        if (LeftPosition != 1) --LeftPosition;
        rebuild();
    } else {
        RefreshCurrent();
    }
}

void dViewDBF::Right() {
    AreaGuard guard(WorkArea);
    if (LeftPosition != static_cast<int>(Structure.size()) && !LastFieldDisplayed_) {
        ++LeftPosition;
        rebuild();
    } else {
        RefreshCurrent();
    }
}

void dViewDBF::PanHome() {
    AreaGuard guard(WorkArea);
    if (LeftPosition != 1 || PositionChanged_) {
        LeftPosition = 1;
        rebuild();
    } else {
        RefreshCurrent();
    }
}

void dViewDBF::PanEnd() {
    AreaGuard guard(WorkArea);
    if (LeftPosition != static_cast<int>(Structure.size()) && !LastFieldDisplayed_) {
        LeftPosition = BuildLine(-1).value_or(1);
        rebuild();
    } else {
        RefreshCurrent();
    }
}

void dViewDBF::RecInfo() {
    AreaGuard guard(WorkArea);
    struct CursorBack {
        int row = ROW(), col = COL();
        ~CursorBack() { SETPOS(row, col); }
    } cursorBack;
    // Everything is written in the colour in force, which is left as it is.
    // The deleted marker is centred between the area's columns as the
    // message routine centres a text: left + ((right - left) - length) / 2
    // + 0.5, the fraction dropped.
    const std::string marker = DELETED() ? "\xAE" "Deleted" "\xAF" : std::string(9, ' ');
    const int span = RightColumn - LeftColumn;
    if (span >= 0) {
        const int len = std::min(span, static_cast<int>(marker.size()));
        const int start = static_cast<int>(LeftColumn + (span - len) / 2.0 + 0.5);
        SETPOS(TopRow - 3, start);
        DISPOUT(std::string_view(marker).substr(0, static_cast<size_t>(len)));
    }

    // The counter field holds "number/count"; it is at least 11 wide and
    // grows with the count, so no record number is ever shown as stars.
    const uint32_t last = LASTREC();
    const std::string lastText = decimal(static_cast<long>(last));
    const int counterWidth = std::max(11, 2 * static_cast<int>(lastText.size()) + 1);
    // Never wider than the area, so a narrow window's frame stays whole.
    const size_t room = static_cast<size_t>(std::max(0, areaWidth()));
    std::string counter = RECNO() > last ? std::string(static_cast<size_t>(7 + counterWidth), ' ')
                                         : "Record:" + padTo(decimal(static_cast<long>(RECNO())) + "/" + lastText,
                                                             counterWidth);
    if (counter.size() > room) counter.resize(room);
    SETPOS(TopRow - 3, LeftColumn);
    DISPOUT(counter);
    if (RECNO() > last && room >= 7) {
        SETPOS(TopRow - 3, RightColumn - 6);
        DISPOUT(" Empty ");
    }
    if (LeftPosition != 1) {
        SETPOS(TopRow - 1, LeftColumn);
        DISPOUT("\x11\x11");
    }
    if (LeftPosition != static_cast<int>(Structure.size()) && !LastFieldDisplayed_) {
        SETPOS(TopRow - 1, RightColumn - 1);
        DISPOUT("\x10\x10");
    }
}

}  // namespace dovrel
