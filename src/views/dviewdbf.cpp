// dViewDBF: layout of the line expression, headings and separator row,
// panning, the row drawer and the record information.
//
// The layout is rebuilt on every full redraw from changed inputs only; the
// compiled line block is kept while the expression text stays the same, so
// redrawing a page compiles nothing. A row is made from the record's bytes
// by the layout's plan, else by one evaluation of the block; a row the block
// made whose record, layout, width and date picture are those it was last
// drawn with, and the filler row of a layout, reuse their text.
#include "views/dviewdbf.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstring>
#include <string_view>

#include "platform/console/color.h"
#include "platform/console/screen.h"
#include "platform/expr/expr.h"
#include "platform/files/text.h"
#include "platform/table/selectedarea.h"
#include "platform/value/convert.h"
#include "platform/value/valueset.h"
#include "ui/codepages.h"
#include "views/rowplan.h"
#include "platform/files/onexit.h"
#include "views/pankeys.h"

namespace dovrel {

namespace {

std::string repeatTo(const std::string& piece, int count) {
    std::string out;
    if (count <= 0 || piece.empty()) return out;
    while (static_cast<int>(out.size()) < count) out += piece;
    out.resize(static_cast<size_t>(count));
    return out;
}

std::string decimal(long v) { return std::to_string(v); }

}  // namespace

int columnWidth(const FieldSpec& field, const std::string& heading) {
    return std::max(static_cast<int>(heading.size()), displayWidth(field));
}

dViewDBF::dViewDBF(int top, int left, int bottom, int right, std::optional<int> area)
    : QelViewit(top, left, bottom, right), WorkArea(area.value_or(SELECT())) {
    {
        AreaSelection selection(WorkArea);
        if (dovrel::WorkArea* a = workArea(WorkArea); a && a->used()) Structure = a->structure();
    }
    Headings.reserve(Structure.size());
    for (const FieldSpec& f : Structure) Headings.push_back(f.name);

    DataBlock = [this](bool flag) { return DBFline(flag); };
    SkipBlock = [this](int n) {
        AreaSelection selection(WorkArea);
        return dvSkip(n);
    };
    WhileBlock = [this] {
        AreaSelection selection(WorkArea);
        return !BOF() && !DBEOF();
    };
    GoTopBlock = [this] {
        AreaSelection selection(WorkArea);
        DBGOTOP();
    };
    GoBottomBlock = [this] {
        AreaSelection selection(WorkArea);
        DBGOBOTTOM();
    };
    // A record number puts the table back on a row's record in any order.
    PositionBlock = [this] {
        AreaSelection selection(WorkArea);
        return static_cast<long>(RECNO());
    };
    GoToBlock = [this](long recno) {
        AreaSelection selection(WorkArea);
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
    const dovrel::WorkArea* a = workArea(WorkArea);
    // A table may name two fields alike: a name would reach only the first,
    // so such a field is reached by its position too.
    const bool shared = a && a->used() && a->nameShared(field.name);
    if (plainName(field.name) && !shared) {
        ref = field.name;
    } else {
        // A name the expression could misread is reached by its position.
        const int pos = a && a->used() ? a->fieldPosOf(field) : 0;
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
    std::string head = padRight(heading, static_cast<size_t>(std::max(cut, 0)), direction == 1 ? ' ' : '-');
    const bool line = !(w >= W - 1 + static_cast<int>(ColSep.size()));
    if (line) head += std::string(ColSep.size(), ' ');
    // Where this field's column line stands in a row (after its text).
    if (direction == 1) {
        if (line) colLines_.push_back(static_cast<int>(HeadLine_.size()) + cut);
    } else {
        for (int& at : colLines_) at += static_cast<int>(head.size());
        if (line) colLines_.insert(colLines_.begin(), cut);
    }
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

bool dViewDBF::sameLayout() const {
    if (!built_) return false;
    const LayoutInputs& b = *built_;
    if (b.structure.size() != Structure.size()) return false;
    for (size_t i = 0; i < Structure.size(); ++i) {
        const FieldSpec &x = b.structure[i], &y = Structure[i];
        if (x.name != y.name || x.type != y.type || x.len != y.len || x.dec != y.dec) return false;
    }
    if (!(b.headings == Headings && b.leftPosition == LeftPosition && b.width == areaWidth() && b.head == Head &&
          b.headSep == HeadSep && b.colSep == ColSep && b.area == WorkArea))
        return false;
    const dovrel::WorkArea* a = workArea(WorkArea);
    const bool open = a && a->used();
    if (open ? b.table != a->path() : !b.table.empty()) return false;
    return b.dateWidth == static_cast<int>(dateTextWidth());
}

std::optional<int> dViewDBF::BuildLine(int direction) {
    AreaSelection selection(WorkArea);
    const int W = areaWidth();
    const int count = static_cast<int>(Structure.size());
    // A forward layout of the same fields, headings, start, width and
    // characters over the same table is the one already built.
    if (direction == 1 && sameLayout() && (CompiledLine_ || lineText_.empty())) return std::nullopt;
    LayoutInputs inputs;
    if (direction == 1) {
        const dovrel::WorkArea* a = workArea(WorkArea);
        inputs = {Structure,
                  Headings,
                  LeftPosition,
                  W,
                  Head,
                  HeadSep,
                  ColSep,
                  WorkArea,
                  a && a->used() ? a->path() : std::string(),
                  static_cast<int>(dateTextWidth())};
    }
    built_.reset();
    fillerValid_ = false;  // a new layout makes its own filler row
    lineText_.clear();
    HeadLine_.clear();
    TopLine_.clear();
    colLines_.clear();
    Width_ = 0;
    cCount_ = 0;
    plan_.begin();
    // A column line with "]" in it does not stand in the block as written.
    bool planUsable = ColSep.find(']') == std::string::npos;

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
        if (planUsable && !plan_.addColumn(workArea(WorkArea), f, w, direction)) planUsable = false;
        cCount_ = 1;
        lastLaid = i;
        leftmost = i;
    }
    // The junction after the last column stands above nothing.
    if (TopLine_.size() >= HeadSep.size())
        TopLine_.resize(TopLine_.size() - HeadSep.size());
    else
        TopLine_.clear();
    if (static_cast<int>(TopLine_.size()) < W) TopLine_ += repeatTo(Head, W - static_cast<int>(TopLine_.size()));
    if (static_cast<int>(TopLine_.size()) > W) TopLine_.resize(static_cast<size_t>(std::max(W, 0)));

    if (direction == 1) {
        LastFieldDisplayed_ = count == 0 || lastLaid == count;
        compileLine();
        plan_.finish(planUsable && CompiledLine_ != nullptr, lineSerial_, ColSep);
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
    AreaSelection selection(WorkArea);
    const int W = areaWidth();
    if (W <= 0) return "";
    if (PositionChanged_) {
        SETPOS(TopRow - 2, LeftColumn);
        {
            // The headings are the fields' names, in the table's code page.
            ScreenTextCodePage names(codePage());
            DISPOUT(padRight(HeadLine_, static_cast<size_t>(W)));
        }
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
    const dovrel::WorkArea* area = workArea(WorkArea);
    const uint64_t dates = dateShapeSerial();
    const bool onRecord = area && area->used() && !DBEOF();
    // A row the plan makes costs less than keeping it would.
    if (flag && onRecord && plan_.goodFor(lineSerial_) && CompiledLine_ && plan_.make(*area, W)) {
        SETPOS(CurrentRow, LeftColumn);
        showRow(plan_.row());
        return "";
    }
    RowText* slot = flag && CompiledLine_ ? rowTextSlot() : nullptr;
    if (slot && onRecord) {
        const std::string_view bytes(area->record(), area->recordLength());
        if (slot->line == lineSerial_ && slot->width == W && slot->recno == RECNO() && slot->dates == dates &&
            slot->record == bytes) {
            SETPOS(CurrentRow, LeftColumn);
            showRow(slot->text);
            return "";
        }
        slot->line = 0;  // filled in below once the text is made
        slot->recno = RECNO();
        slot->width = W;
        slot->record.assign(bytes);
        slot->dates = dates;
    } else {
        slot = nullptr;
    }
    if (!flag && fillerValid_ && fillerDates_ != dates) fillerValid_ = false;
    if (!flag && fillerValid_) {
        rowBuf_ = fillerText_;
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
        rowBuf_.clear();
        if (v.isChar()) rowBuf_ = std::move(v.s);
        if (!flag) {
            DBGOTO(recno);
            fillerText_ = rowBuf_;
            fillerDates_ = dates;
            fillerValid_ = true;
        }
    } else {
        rowBuf_.clear();
    }
    rowBuf_.resize(static_cast<size_t>(W), ' ');
    if (slot) {
        slot->text = rowBuf_;
        slot->line = lineSerial_;
    }
    SETPOS(CurrentRow, LeftColumn);
    showRow(rowBuf_);
    return "";
}

int dViewDBF::codePage() {
    const dovrel::WorkArea* area = workArea(WorkArea);
    const uint64_t serial = area ? area->openSerial() : 0;
    if (serial != codePageSerial_ || !codePage_) {
        codePage_ = area ? tableCodePage(*area) : 437;
        codePageSerial_ = serial;
    }
    return codePage_;
}

void dViewDBF::showRow(const std::string& text) {
    const int cp = codePage();
    if (cp == 437) {
        DISPOUT(text);
        return;
    }
    // The record's text in the table's code page; the column lines between
    // the fields are the screen's own characters.
    const int row = ROW(), col = COL();
    {
        ScreenTextCodePage data(cp);
        DISPOUT(text);
    }
    const int sepWidth = static_cast<int>(ColSep.size());
    for (int at : colLines_) videoScreen().setTag(row, col + at, col + at + sepWidth - 1, 0);
}

dViewDBF::RowText* dViewDBF::rowTextSlot() {
    const int rows = BottomRow - TopRow + 1;
    const int at = CurrentRow - TopRow;
    if (rows <= 0 || at < 0 || at >= rows) return nullptr;
    if (rowTexts_.size() != static_cast<size_t>(rows)) rowTexts_.assign(static_cast<size_t>(rows), RowText{});
    return &rowTexts_[static_cast<size_t>(at)];
}

void dViewDBF::rebuild() {
    AreaSelection selection(WorkArea);
    PositionChanged_ = true;
    BuildLine(1);
    QelViewit::RefreshAll();
}

QelViewit& dViewDBF::RefreshAll(std::optional<int>, bool interruptible) {
    AreaSelection selection(WorkArea);
    PositionChanged_ = true;
    BuildLine(1);
    QelViewit::RefreshAll(std::nullopt, interruptible);
    return *this;
}

QelViewit& dViewDBF::Activate(std::optional<int>) { return RefreshAll(); }

bool dViewDBF::StandardKeys(int key) { return panKeys(*this, key) || QelViewit::StandardKeys(key); }

void dViewDBF::Left() {
    AreaSelection selection(WorkArea);
    if (LeftPosition != 1 || PositionChanged_) {
        if (LeftPosition != 1) --LeftPosition;
        rebuild();
    } else {
        RefreshCurrent();
    }
}

void dViewDBF::Right() {
    AreaSelection selection(WorkArea);
    if (LeftPosition != static_cast<int>(Structure.size()) && !LastFieldDisplayed_) {
        ++LeftPosition;
        rebuild();
    } else {
        RefreshCurrent();
    }
}

void dViewDBF::PanHome() {
    AreaSelection selection(WorkArea);
    if (LeftPosition != 1 || PositionChanged_) {
        LeftPosition = 1;
        rebuild();
    } else {
        RefreshCurrent();
    }
}

void dViewDBF::PanEnd() {
    AreaSelection selection(WorkArea);
    if (LeftPosition != static_cast<int>(Structure.size()) && !LastFieldDisplayed_) {
        LeftPosition = BuildLine(-1).value_or(1);
        rebuild();
    } else {
        RefreshCurrent();
    }
}

void dViewDBF::RecInfo() {
    AreaSelection selection(WorkArea);
    auto cursorBack = onExit([row = ROW(), col = COL()] { SETPOS(row, col); });
    // Everything is written in the colour in force, which is left as it is.
    // The deleted marker is centred between the area's columns as the
    // message routine centres a text: left + ((right - left) - length) / 2
    // + 0.5, the fraction dropped.
    // clang-format off
    const std::string marker = DELETED() ? "\xAE" "Deleted" "\xAF" : std::string(9, ' ');
    // clang-format on
    const int span = RightColumn - LeftColumn;
    int markerEnd = LeftColumn;
    if (span >= 0) {
        const int len = std::min(span, static_cast<int>(marker.size()));
        const int start = static_cast<int>(LeftColumn + (span - len) / 2.0 + 0.5);
        SETPOS(TopRow - 3, start);
        DISPOUT(std::string_view(marker).substr(0, static_cast<size_t>(len)));
        markerEnd = start + len;
    }

    // The counter field holds "number/count"; it is at least 11 wide and
    // grows with the count, so no record number is ever shown as stars.
    const uint32_t last = LASTREC(), recno = RECNO();
    char lastText[16], recText[16];
    const size_t lastLen =
        static_cast<size_t>(std::to_chars(lastText, lastText + sizeof lastText, last).ptr - lastText);
    const size_t recLen =
        static_cast<size_t>(std::to_chars(recText, recText + sizeof recText, recno).ptr - recText);
    const size_t counterWidth = std::max<size_t>(11, 2 * lastLen + 1);
    // Never wider than the area, so a narrow window's frame stays whole.
    const size_t room = static_cast<size_t>(std::max(0, areaWidth()));
    char counter[64];  // "Record:" and at most 2 x 10 digits and the slash, padded
    std::memset(counter, ' ', sizeof counter);
    const size_t counterLen = 7 + counterWidth;
    if (recno <= last) {
        std::memcpy(counter, "Record:", 7);
        std::memcpy(counter + 7, recText, recLen);
        counter[7 + recLen] = '/';
        std::memcpy(counter + 8 + recLen, lastText, lastLen);
    }
    SETPOS(TopRow - 3, LeftColumn);
    DISPOUT(std::string_view(counter, std::min(counterLen, room)));
    if (recno > last && room >= 7) {
        SETPOS(TopRow - 3, RightColumn - 6);
        DISPOUT(" Empty ");
    }
    // A table whose text is not in code page 437 says which it is in, in
    // the free stretch between the marker and the status text, where there
    // is room for it.
    if (const int cp = codePage(); cp != 437) {
        const std::string cpText = "CP" + std::to_string(cp);
        const int at = RightColumn - 7 - static_cast<int>(cpText.size());
        if (at > markerEnd && at >= LeftColumn + static_cast<int>(std::min(counterLen, room)) + 1) {
            SETPOS(TopRow - 3, at);
            DISPOUT(cpText);
        }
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
