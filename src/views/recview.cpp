// The vertical record layout: row drawer, field skipper, separator row and
// status display.
#include "views/recview.h"

#include <algorithm>

#include "platform/console/color.h"
#include "platform/console/screen.h"
#include "platform/table/workarea.h"
#include "platform/value/convert.h"
#include "ui/codepages.h"
#include "ui/display.h"
#include "platform/files/text.h"

namespace dovrel {

namespace {

constexpr size_t kSlotTitle = 0, kSlotField = 1, kSlotLine = 2, kSlotStatus = 3;

// Restores the cursor position when a drawing function returns.
class CursorBack {
public:
    CursorBack() : row_(ROW()), col_(COL()) {}
    ~CursorBack() { SETPOS(row_, col_); }
    CursorBack(const CursorBack&) = delete;
    CursorBack& operator=(const CursorBack&) = delete;

private:
    int row_, col_;
};

// A C++ callable taking the block's arguments, as a code block.
class ArgsBlock : public CodeBlock {
public:
    explicit ArgsBlock(std::function<Value(std::span<const Value>)> fn) : fn_(std::move(fn)) {}
    Value eval(std::span<const Value> args) override { return fn_(args); }

private:
    std::function<Value(std::span<const Value>)> fn_;
};

std::string numText(double n) { return std::to_string(static_cast<long long>(n)); }

}  // namespace

std::string recordLine(const std::string& fieldName, const Value& value) {
    std::string name = fieldName;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (i == 0 && c >= 'a' && c <= 'z') name[i] = static_cast<char>(c - 'a' + 'A');
        if (i > 0 && c >= 'A' && c <= 'Z') name[i] = static_cast<char>(c - 'A' + 'a');
    }
    if (name.size() < static_cast<size_t>(kRecordValueColumn - 1))
        name.append(static_cast<size_t>(kRecordValueColumn - 1) - name.size(), '.');
    return name + ":" + DTO_STRING(value);
}

dViewREC::dViewREC(int top, int left, int bottom, int right, int area,
                   std::function<std::vector<FieldSpec>()> fields)
    : QelViewit(top, left, bottom, right), WorkArea(area), Fields(std::move(fields)) {
    UserSlot = Value::array({Value(), Value::num(1), Value(), Value()});
}

int dViewREC::FieldNumber() const {
    const Value& s = UserSlot;
    if (!s.isArray() || !s.arr || s.arr->size() <= kSlotField) return 1;
    const Value& k = (*s.arr)[kSlotField];
    return k.isNum() ? static_cast<int>(k.n) : 1;
}

void dViewREC::FieldNumber(int k) {
    if (!UserSlot.isArray() || !UserSlot.arr) UserSlot = Value::array({Value(), Value(), Value(), Value()});
    if (UserSlot.arr->size() <= kSlotField) UserSlot.arr->resize(kSlotField + 1);
    (*UserSlot.arr)[kSlotField] = Value::num(k);
}

int dViewREC::FieldCount() const { return Fields ? static_cast<int>(Fields().size()) : 0; }

QelViewit& dViewREC::RefreshAll(std::optional<int> row, bool interruptible) {
    {
        // A jump to the record the pointer is on reads it from the file, so
        // what another user stored in it shows; at end of file there is
        // nothing to read.
        AreaSelection selection(WorkArea);
        if (!ALIAS().empty() && !DBEOF()) DBSKIP(0);
    }
    // The field number stays inside the field list, which may have shrunk.
    const int n = FieldCount();
    if (FieldNumber() > n) FieldNumber(std::max(1, n));
    if (FieldNumber() < 1) FieldNumber(1);
    AreaSelection selection(WorkArea);
    return QelViewit::RefreshAll(row, interruptible);
}

std::string RECDISPLAY(dViewREC& view, bool flag) {
    const int width = view.RightColumn - view.LeftColumn + 1;
    if (width <= 0) return "";
    AreaSelection selection(view.WorkArea);
    const std::vector<FieldSpec> fields = view.Fields ? view.Fields() : std::vector<FieldSpec>{};
    const int k = view.FieldNumber();
    if (ALIAS().empty() || (DBEOF() && !view.Adding) || !flag || k < 1 || k > static_cast<int>(fields.size()))
        return std::string(static_cast<size_t>(width), ' ');
    const FieldSpec& f = fields[static_cast<size_t>(k - 1)];
    const int pos = currentArea().fieldPosOf(f);  // the field itself, also when another has its name
    // A memo field of a table whose memo file is missing says so.
    const bool memoGone = f.type == 'M' && currentArea().memoMissing();
    Value value = memoGone ? Value::chr("<memo file missing>") : pos > 0 ? FIELDGET(pos) : Value();
    if (value.isNum()) {
        // A number shows as the browse shows it: a value its field cannot
        // show, or the overflow mark of asterisks, as stored.
        const FieldDesc& d = currentArea().fields()[static_cast<size_t>(pos - 1)];
        value = Value::chr(numericFieldText(currentArea().record() + d.offset, d.len, d.dec));
    }
    std::string line = recordLine(f.name, value);
    if (line.size() > static_cast<size_t>(width)) line.resize(static_cast<size_t>(width));
    CursorBack cursor;
    SCROLL(view.CurrentRow, view.LeftColumn, view.CurrentRow, view.RightColumn, 0);
    SETPOS(view.CurrentRow, view.LeftColumn);
    // The field's name and value are the table's text, in its code page.
    ScreenTextCodePage tableText(tableCodePage(view.WorkArea));
    DISPOUT(line);
    return "";
}

int RECSKIPPER(dViewREC& view, int n) {
    if (n == 0) return 0;
    {
        // Without a record (an empty table) there are no values to move
        // between: the field number stays, so "Field:" never counts past
        // the rows shown.
        AreaSelection selection(view.WorkArea);
        if (ALIAS().empty() || (DBEOF() && !view.Adding)) return 0;
    }
    const int last = view.FieldCount();
    int k = view.FieldNumber(), moved = 0;
    const int step = n < 0 ? -1 : 1;
    while (moved != n) {
        if (step > 0 && k >= last) break;
        if (step < 0 && k <= 1) break;
        k += step;
        moved += step;
    }
    view.FieldNumber(k);
    return moved;
}

void DRAWLINE(QelViewit& view, const std::string& character) {
    const int width = view.RightColumn - view.LeftColumn + 1;
    if (width <= 0 || character.empty()) return;
    CursorBack cursor;
    std::string line;
    while (line.size() < static_cast<size_t>(width)) line += character;
    line.resize(static_cast<size_t>(width));
    SETPOS(view.TopRow - 1, view.LeftColumn);
    DISPOUT(line);
}

void RECSTATUS(dViewREC& view, std::optional<int> code) {
    {
        AreaSelection selection(view.WorkArea);
        CursorBack cursor;
        if (!ALIAS().empty() && !DBEOF()) {
            SETPOS(view.TopRow - 3, view.LeftColumn);
            // A count too long for the 14 places is shown whole.
            const std::string count = "Record:" + numText(RECNO()) + "/" + numText(LASTREC());
            DISPOUT(padRight(count, std::max<size_t>(14, count.size())));
        } else if (!ALIAS().empty() && view.Adding) {
            const std::string n = numText(static_cast<double>(LASTREC()) + 1);
            SETPOS(view.TopRow - 3, view.LeftColumn);
            const std::string count = "Record:" + n + "/" + n;
            DISPOUT(padRight(count, std::max<size_t>(14, count.size())));
        }
        const bool deleted = !ALIAS().empty() && !DBEOF() && DELETED();
        QELMESG(deleted ? kDeletedMarker : std::string(9, ' '), view.TopRow - 3,
                "Center," + std::to_string(view.LeftColumn) + "," + std::to_string(view.RightColumn));
        SETPOS(view.TopRow - 2, view.LeftColumn);
        const std::string field = "Field:" + numText(view.FieldNumber()) + "/" + numText(view.FieldCount());
        DISPOUT(padRight(field, std::max<size_t>(14, field.size())));
    }
    const Value& s = view.UserSlot;
    if (s.isArray() && s.arr && s.arr->size() > kSlotStatus) {
        const Value& previous = (*s.arr)[kSlotStatus];
        if (previous.isBlock() && previous.block) {
            const Value arg = code ? Value::num(*code) : Value();
            previous.block->eval(std::span<const Value>(&arg, 1));
        }
    }
}

std::shared_ptr<dViewREC> makeRecordView(int top, int left, int bottom, int right, int area,
                                         std::function<std::vector<FieldSpec>()> fields, const Value& titleBlock,
                                         const std::string& head) {
    auto view = std::make_shared<dViewREC>(top, left, bottom, right, area, std::move(fields));
    // The callbacks hold the view by a plain pointer: the view owns them.
    dViewREC* v = view.get();
    v->DataBlock = [v](bool flag) { return RECDISPLAY(*v, flag); };
    v->GoTopBlock = [v] { v->FieldNumber(1); };
    v->GoBottomBlock = [v] { v->FieldNumber(std::max(1, v->FieldCount())); };
    v->SkipBlock = [v](int n) { return RECSKIPPER(*v, n); };
    v->WhileBlock = [v] { return v->Adding || (!BOF() && !DBEOF()); };
    const std::function<void(std::optional<int>)> previous = v->StatusBlock;
    auto statusBlock = std::make_shared<ArgsBlock>([previous](std::span<const Value> args) {
        std::optional<int> c;
        if (!args.empty() && args[0].isNum()) c = static_cast<int>(args[0].n);
        if (previous) previous(c);
        return Value();
    });
    auto lineBlock = std::make_shared<ArgsBlock>([v, head](std::span<const Value>) {
        DRAWLINE(*v, head);
        return Value();
    });
    v->UserSlot =
        Value::array({titleBlock, Value::num(1), Value::blockOf(lineBlock), Value::blockOf(statusBlock)});
    v->StatusBlock = [v](std::optional<int> code) { RECSTATUS(*v, code); };
    v->UseStyle = true;
    return view;
}

}  // namespace dovrel
