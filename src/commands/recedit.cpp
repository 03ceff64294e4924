// The record editor: row edit, field edit, add, duplicate and insert.
#include "commands/recedit.h"

#include <exception>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/edittext.h"
#include "commands/index_list.h"
#include "desktop/dataopen.h"
#include "desktop/desktop.h"
#include "desktop/reclayout.h"
#include "desktop/wintable.h"
#include "locking/locking.h"
#include "menu/appmenu.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/getsys/getsys.h"
#include "platform/table/order.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "platform/value/convert.h"
#include "ui/display.h"
#include "ui/params.h"
#include "ui/popup.h"
#include "ui/registry.h"
#include "ui/utils.h"
#include "views/dviewdbf.h"
#include "views/recview.h"
#include "views/scrollbar.h"
#include "platform/files/onexit.h"

namespace dovrel {

namespace {

// Blank columns a memo's entry offers beyond its text, so that a memo can
// grow (an entry never makes its text longer than it was).
constexpr size_t kMemoRoom = 1024;

// Releases the record lock of an edit on every way out, an error's Break
// included. The unlock writes the edited record: on the normal way out a
// failure of that write goes to the error block like any other, whose
// answer (a Quit, a Break) may leave from here; while another exception is
// already leaving, the unlock is made quietly, since a second exception
// would end the program.
class UnlockAtEnd {
public:
    UnlockAtEnd() = default;
    ~UnlockAtEnd() noexcept(false) {
        if (std::uncaught_exceptions() <= unwinding_) {
            DBUNLOCK();
            return;
        }
        try {
            DBUNLOCK();
        } catch (...) {
        }
    }
    UnlockAtEnd(const UnlockAtEnd&) = delete;
    UnlockAtEnd& operator=(const UnlockAtEnd&) = delete;

private:
    int unwinding_ = std::uncaught_exceptions();
};

// One field being edited: where it is, the value its entry started with
// (as the screen shows it), and whether anything was typed into it.
struct EditField {
    int pos = 0;  // the field's position in the table, 1-based
    char type = 'C';
    Value entry;  // the entry's first value
    std::shared_ptr<bool> typed = std::make_shared<bool>(false);
};

EditField editFieldOf(const std::string& name) {
    EditField f;
    f.pos = FIELDPOS(name);
    if (f.pos <= 0) return f;
    const Value v = FIELDGET(f.pos);
    const FieldDesc& d = currentArea().fields()[static_cast<size_t>(f.pos - 1)];
    f.type = d.type;
    if (f.type == 'C') {
        f.entry = Value::chr(v.s);
    } else if (f.type == 'M') {
        f.entry = Value::chr(v.s + std::string(kMemoRoom, ' '));
    } else if (f.type == 'N') {
        // A field holding no number (the overflow mark of asterisks, or
        // unreadable bytes) reads as 0, but its entry shows asterisks, as
        // for a value too wide for it, until something is typed.
        NumericRead how;
        decodeNumericField(currentArea().record() + d.offset, d.len, &how);
        f.entry = how == NumericRead::Stars || how == NumericRead::Junk
                      ? Value::num(HUGE_VAL, static_cast<int>(d.len), d.dec)
                      : v;
    } else {
        f.entry = v;
    }
    return f;
}

// The acceptance test of an entry, with a note of whether anything was
// typed into it: a value typed is stored even when it equals the one the
// entry showed (0 typed over asterisks, .F. over a blank logical).
GetCheck notingTyped(GetCheck inner, std::shared_ptr<bool> typed) {
    return GetCheck([inner = std::move(inner), typed = std::move(typed)](Get& g) {
        if (inner && !inner(g)) return false;
        if (g.changed()) *typed = true;
        return true;
    });
}

// Stores an entry's value into its field, when the entry was typed into
// or its value changed (a key's action may store one): a field the user
// did not touch keeps its bytes as found. A memo whose text did not change
// is not written again (that would take new memo blocks for nothing).
// storesValue tells whether storeField would store anything.
bool storesValue(const EditField& f, const Value& v) {
    if (f.pos <= 0) return false;
    if (!*f.typed && sameValue(v, f.entry)) return false;
    if (f.type == 'C' || f.type == 'M') {
        if (!v.isChar()) return false;
        if (f.type == 'M' && rtrimBlanks(v.s) == rtrimBlanks(f.entry.s)) return false;
    }
    return true;
}

void storeField(const EditField& f, const Value& v) {
    if (!storesValue(f, v)) return;
    if (f.type == 'C' || f.type == 'M') {
        std::string text = v.s;
        if (f.type == 'M') text = rtrimBlanks(text);
        // The entry's acceptance test has refused what cannot be held.
        std::optional<std::string> bytes = entryTextToTable(text, f.type == 'M');
        if (!bytes) return;
        FIELDPUT(f.pos, f.type == 'M' ? Value::memo(*bytes) : Value::chr(*bytes));
        return;
    }
    FIELDPUT(f.pos, v);
}

// The acceptance test of a text entry: the text must be one the table can
// hold; a refused character is named on the message line until a key.
GetCheck holdableText(bool memo) {
    return GetCheck([memo](Get& g) {
        const Value v = g.varGet();
        if (!v.isChar()) return true;
        TextRefusal why;
        if (entryTextToTable(memo ? rtrimBlanks(v.s) : v.s, memo, &why)) return true;
        QELMESG(why.message + "  Press any key", MAXROW(), "center", MESSAGE_CO(), 0.0, "BELL", "SAVE_SCRN");
        return false;
    });
}

// One entry per field of the browse that fits on screen row `row`, each
// in its browse column, with the current record's values.
void rowEntries(dViewDBF& v, int row, int cp, const std::shared_ptr<ValueArray>& values,
                std::vector<EditField>& fields, GetList& list) {
    dViewDBF* view = &v;
    ColorGuard colour;
    applyColorSpec(view->StandardColor);
    int c = view->LeftColumn;
    const size_t first = static_cast<size_t>(std::max(1, view->LeftPosition) - 1);
    for (size_t i = first; i < view->Structure.size(); ++i) {
        const FieldSpec& spec = view->Structure[i];
        const std::string heading = i < view->Headings.size() ? view->Headings[i] : spec.name;
        // The browse's own column width, so each entry stands on its column.
        const int w = columnWidth(spec, heading);
        if (c + w - 1 > view->RightColumn && i != first) break;
        EditField f = editFieldOf(spec.name);
        if (f.pos <= 0) {
            c += w + static_cast<int>(view->ColSep.size());
            continue;
        }
        values->push_back(f.entry);
        const int index = static_cast<int>(values->size());
        std::string picture;
        int col = c;
        const int len = f.type == 'M' ? w : spec.len;
        if (c + len - 1 > view->RightColumn) {
            picture = "@S" + std::to_string(std::max(1, view->RightColumn - c));
        } else if (f.type == 'M') {
            picture = "@S" + std::to_string(w);
        } else if (f.type == 'L') {
            col = c + 1;
        }
        GetCheck valid;
        const bool text = f.type == 'C' || f.type == 'M';
        if (text) valid = holdableText(f.type == 'M');
        // A text entry shows and takes the table's code page.
        ScreenTextCodePage tableText(text ? cp : 437);
        GETA(list, row, col, values, "aEditList", index, picture, notingTyped(valid, f.typed));
        fields.push_back(std::move(f));
        c += w + static_cast<int>(view->ColSep.size());
    }
}

// "<Edit>" at the view's status position.
void showEditMarker(const QelViewit& view) {
    ScreenStateGuard state;
    SETPOS(view.TopRow - 3, view.RightColumn - 6);
    DISPOUT(kEditMarker, view.InverseColor);
}

// The controlling index's key, compiled as the index compiles it; nullptr
// without a controlling index.
std::shared_ptr<CodeBlock> controllingKey() {
    const std::string key = INDEXKEY();
    if (rtrimBlanks(key).empty()) return nullptr;
    const KeyCompiler& compile = keyCompiler();
    return compile ? compile(key, SELECT(), ORDBAGNAME()) : nullptr;
}

Value evalKey(const std::shared_ptr<CodeBlock>& key) { return key ? key->eval({}) : Value(); }

// The current record's fields as a copy takes them: every field but a
// memo as its bytes, so the copy holds exactly what the record held (a
// number in the exponent form, the overflow mark of asterisks, text no
// entry could type); a memo as its text, so that the copy gets blocks of
// its own.
struct RecordCopy {
    std::vector<std::string> bytes;  // per field ("" for a memo)
    std::vector<Value> memos;        // per field (NIL but for a memo)
};

RecordCopy copyRecord() {
    WorkArea& a = currentArea();
    RecordCopy c;
    const auto& f = a.fields();
    c.bytes.resize(f.size());
    c.memos.resize(f.size());
    for (size_t i = 0; i < f.size(); ++i) {
        const int pos = static_cast<int>(i) + 1;
        if (f[i].type == 'M')
            c.memos[i] = a.fieldGet(pos);
        else
            c.bytes[i] = std::string(a.fieldBytes(pos));
    }
    return c;
}

void putRecordCopy(const RecordCopy& c) {
    WorkArea& a = currentArea();
    const auto& f = a.fields();
    for (size_t i = 0; i < f.size() && i < c.bytes.size(); ++i) {
        const int pos = static_cast<int>(i) + 1;
        if (f[i].type == 'M') {
            // An empty memo in both leaves the field's blanks alone.
            if (!c.memos[i].s.empty() || !a.fieldGet(pos).s.empty()) a.fieldPut(pos, c.memos[i]);
        } else {
            a.fieldPutBytes(pos, c.bytes[i]);
        }
    }
}

// After a refused reopen the work area holds no table: the window is closed
// with a message, so no frame is left that looks like data.
void windowLost() {
    QELPOPUP(kReopenFailed, POPUP_COLO(), 10);
    G_DATACLOS();
}

}  // namespace

void G_EDITREC() {
    std::shared_ptr<QelViewit> view = WINOBJ();
    if (!view || ALIAS().empty()) return;
    if (isHorizontalLayout(*view))
        G_HEDIT();
    else
        G_VEDIT();
}

void G_HEDIT() {
    std::shared_ptr<QelViewit> held = WINOBJ();
    auto* view = dynamic_cast<dViewDBF*>(held.get());
    if (!view || ALIAS().empty() || DBEOF()) return;
    ScreenStateGuard state;  // cursor position, shape and colour
    const int shape = SETCURSOR();
    const int area = SELECT();
    const int cp = editCodePage(area);
    if (!RRLOCK()) return;
    UnlockAtEnd unlock;

    view->DehighLight();
    showEditMarker(*view);
    SETPOS(view->CurrentRow, view->LeftColumn);

    const std::shared_ptr<CodeBlock> key = controllingKey();
    const Value keyBefore = evalKey(key);

    // One entry per field visible on the row, each in its browse column.
    auto values = std::make_shared<ValueArray>();
    std::vector<EditField> fields;
    GetList list;
    rowEntries(*view, view->CurrentRow, cp, values, fields, list);

    bool updated = false;
    {
        SETCURSOR(kCursorNormal);
        updated = READMODAL(list);
        SETCURSOR(shape);
    }
    if (!updated) {
        view->RefreshCurrent();
        view->ShowStatus();  // "<Edit>" goes, also while keys wait
        return;
    }
    for (size_t i = 0; i < fields.size() && i < values->size(); ++i) storeField(fields[i], (*values)[i]);
    if (key && !sameValue(keyBefore, evalKey(key)))
        view->Refresh = true;  // the record may have moved in the index order
    else
        view->RefreshCurrent();
    view->ShowStatus();
}

namespace {

// The field edit of the vertical layout, on the current record, or with
// adding on a record not yet in the table (see G_ADD): the work area stands
// on the blank record after the last until the first value is stored,
// which appends the record and writes it at once; the other fields are
// then edited on it. Nothing stored, the pointer goes back to `before`.
void fieldEdit(dViewREC* view, bool adding, uint32_t before) {
    ScreenStateGuard state;
    const bool oldExit = READEXIT(true);  // Up and Down end the one-entry form
    const int cp = editCodePage(SELECT());

    QelVBar bar(view->TopRow, view->RightColumn + 1, view->BottomRow, view->RightColumn + 1,
                std::max(1, view->FieldCount()));
    bar.StandardColor = view->StandardColor;
    bar.InverseColor = view->InverseColor;
    const std::string inverse = view->InverseColor;
    view->InverseColor = view->StandardColor;  // the edited line is not shown inverted
    view->DehighLight();

    if (!adding && (DBEOF() || !RRLOCK())) {
        view->InverseColor = inverse;
        READEXIT(oldExit);
        view->RefreshCurrent();
        return;
    }
    // While adding: whether the record is in the table yet, and whether the
    // append was refused (the edit ends then).
    bool appended = false, refused = false;
    auto store = [&](const EditField& f, const Value& v) {
        if (adding && !appended) {
            if (!storesValue(f, v)) return;
            if (!FFADD()) {
                refused = true;
                return;
            }
            appended = true;
            view->Adding = false;
            storeField(f, v);
            // Written and counted now: the append lock is given back before
            // the next key, the record's own lock is kept for the edit.
            DBCOMMIT();
            view->ShowStatus();
            return;
        }
        storeField(f, v);
    };

    const std::shared_ptr<CodeBlock> key = controllingKey();
    const Value keyBefore = evalKey(key);
    {
        // Given back on every way out: the lock, the bar colour, the form
        // setting and the scroll bar.
        auto restore = onExit([view, inverse, oldExit, &bar] {
            DBUNLOCK();
            view->InverseColor = inverse;
            READEXIT(oldExit);
            bar.Hide();
        });

        bar.Activate(view->FieldNumber());
        for (;;) {
            bar.Update(view->FieldNumber());
            showEditMarker(*view);
            const std::vector<FieldSpec> shown = view->Fields();
            const int k = view->FieldNumber();
            if (k < 1 || k > static_cast<int>(shown.size())) break;
            EditField f = editFieldOf(shown[static_cast<size_t>(k - 1)].name);
            if (f.pos <= 0) break;

            Value xTemp = f.entry;
            const int first = view->LeftColumn + kRecordValueColumn;
            const int room = view->RightColumn - first + 1;
            std::string picture;
            int col = first;
            if (xTemp.isChar() && static_cast<int>(xTemp.s.size()) > room)
                picture = "@S" + std::to_string(std::max(1, room));
            else if (f.type == 'L')
                col = first + 1;
            GetList list;
            {
                ColorGuard colour;
                applyColorSpec(view->StandardColor);
                GetCheck valid;
                const bool text = f.type == 'C' || f.type == 'M';
                if (text) valid = holdableText(f.type == 'M');
                {
                    ScreenTextCodePage tableText(text ? cp : 437);
                    GETVALUE(list, view->CurrentRow, col, "xTemp", xTemp, picture, notingTyped(valid, f.typed));
                }
                SETCURSOR(kCursorNormal);
                READMODAL(list);
                SETCURSOR(kCursorNone);
            }
            const int k2 = LASTKEY();
            if (k2 == kKeyEsc) {
                // Esc never stores; a value that differs now was stored by
                // a key bound to an action: ask before dropping it.
                if (!sameValue(xTemp, f.entry)) {
                    int answer = 0;
                    QELPOPUP(kAbortChanges, POPUP_COLO(), 10, [&answer] {
                        for (;;) {
                            const int c = INKEY(0);
                            if (c == 'Y' || c == 'y' || c == 'N' || c == 'n') {
                                answer = c == 'y' || c == 'n' ? c - 'a' + 'A' : c;
                                return c;
                            }
                        }
                    });
                    if (answer == 'N') store(f, xTemp);
                }
                break;
            }
            store(f, xTemp);
            if (refused) break;
            switch (k2) {
                case kKeyPgDn: view->PageDown(); break;
                case kKeyPgUp: view->PageUp(); break;
                case kKeyUp:
                case kKeyShiftTab: view->Up(); break;
                case kKeyDown:
                case kKeyTab:
                case kKeyEnter: view->Down(); break;
                default: break;
            }
            const bool forward = k2 == kKeyEnter || k2 == kKeyDown || k2 == kKeyTab;
            const bool backward = k2 == kKeyUp || k2 == kKeyShiftTab;
            if ((view->AtBottom() && forward) || (view->AtTop() && backward)) break;
        }
    }
    if (adding && !appended) {
        // Nothing was stored: no record was added.
        view->Adding = false;
        DBGOTO(before);
        view->Refresh = true;
    }
    if (key && !sameValue(keyBefore, evalKey(key))) view->Refresh = true;
    view->RefreshCurrent();
    view->ShowStatus();  // "<Edit>" goes, also while keys wait
}

// Add in the horizontal layout: the new record's row stands below the last
// record, its entries hold the blank record's values, and the record is
// appended, given its values and written only when the form ends with a
// value to store (see G_ADD).
void addInRow(dViewDBF& view) {
    ScreenStateGuard state;
    const int shape = SETCURSOR();
    const int cp = editCodePage(SELECT());
    const uint32_t before = RECNO();
    const int rowBefore = view.RelativeRow;
    const uint32_t count = LASTREC();
    const int height = view.BottomRow - view.TopRow + 1;
    if (count > 0) {
        // The last record just above a free row.
        DBGOBOTTOM();
        view.RelativeRow = std::max(0, static_cast<int>(std::min<uint32_t>(count, height - 1)) - 1);
    } else {
        view.RelativeRow = 0;
    }
    view.RefreshAll();  // interruptible: keys typed ahead are kept for the entries
    view.DehighLight();
    const int row = count > 0 ? std::min(view.CurrentRow + 1, view.BottomRow) : view.TopRow;
    DBGOTO(LASTREC() + 1);  // the blank record after the last
    {
        // The number the record takes when nobody appends first.
        ScreenStateGuard status;
        const std::string n = std::to_string(LASTREC() + 1);
        SETPOS(view.TopRow - 3, view.LeftColumn);
        std::string counter = "Record:" + n + "/" + n;
        counter.resize(7 + std::max<size_t>(11, 2 * n.size() + 1), ' ');  // as wide as the browse's own
        DISPOUT(counter);
    }
    showEditMarker(view);

    auto values = std::make_shared<ValueArray>();
    std::vector<EditField> fields;
    GetList list;
    rowEntries(view, row, cp, values, fields, list);
    bool updated = false;
    {
        SETCURSOR(kCursorNormal);
        updated = READMODAL(list);
        SETCURSOR(shape);
    }
    bool stores = false;
    for (size_t i = 0; updated && i < fields.size() && i < values->size(); ++i)
        stores = stores || storesValue(fields[i], (*values)[i]);
    if (stores && FFADD()) {
        for (size_t i = 0; i < fields.size() && i < values->size(); ++i) storeField(fields[i], (*values)[i]);
        DBUNLOCK();  // written, counted and let go at once
        view.RelativeRow = row - view.TopRow;
    } else {
        DBGOTO(before);
        view.RelativeRow = rowBefore;
    }
    view.Refresh = true;
    view.ShowStatus();
}

}  // namespace

void G_VEDIT() {
    std::shared_ptr<QelViewit> held = WINOBJ();
    auto* view = dynamic_cast<dViewREC*>(held.get());
    if (!view || ALIAS().empty()) return;
    fieldEdit(view, false, RECNO());
}

void G_ADD() {
    std::shared_ptr<QelViewit> view = WINOBJ();
    if (!view || ALIAS().empty()) return;
    // A table that cannot take a record says so before anything is typed.
    if (currentArea().readOnly()) {
        const uint32_t before = RECNO();
        FFADD();  // always refused, with the reason
        DBGOTO(before);
        return;
    }
    // The new record is edited at once, but it is appended only when its
    // first value is stored: an Add left with nothing typed leaves no
    // record, and the append lock is held only while the record is written.
    if (auto* rec = dynamic_cast<dViewREC*>(view.get())) {
        const uint32_t before = RECNO();
        DBGOTO(LASTREC() + 1);  // the blank record after the last
        rec->Adding = true;
        rec->FieldNumber(1);
        rec->RelativeRow = 0;
        rec->RefreshAll();
        fieldEdit(rec, true, before);
    } else if (auto* browse = dynamic_cast<dViewDBF*>(view.get())) {
        addInRow(*browse);
    }
}

void G_DUPLICAT() {
    std::shared_ptr<QelViewit> view = WINOBJ();
    if (!view || ALIAS().empty()) return;
    const uint32_t source = RECNO();
    if (DBEOF()) return;  // the blank record after the last is nothing to copy
    // The values are read before the append, so the new record is written
    // once, whole: a failure leaves no blank record behind.
    const RecordCopy values = copyRecord();
    if (!FFADD()) {
        DBGOTO(source);
        return;
    }
    putRecordCopy(values);
    // Written and let go at once, so the copy is on the disk and another
    // user may change it.
    DBUNLOCK();
    view->Refresh = true;
}

void G_INSERT() {
    std::shared_ptr<QelViewit> view = WINOBJ();
    const int n = CURRENT_WI();
    if (!view || ALIAS().empty()) return;
    const std::string file = WINFILENAM(n);
    const uint32_t p = RECNO();

    // Record numbers shift: nobody else may have the table open meanwhile.
    // The engine writes the moved records and the rebuilt indexes beside
    // the old files and puts them in place together, so a crash at any
    // moment leaves the table and its indexes as before or as after.
    if (FFEXCL(file)) {
        ATTACHINDE(WININDEXFI(n));
        view->ShowStatus(kStatusWait);
        currentArea().insertBlank(p);
    }
    if (!FFSHARE(file)) {
        windowLost();
        return;
    }
    ATTACHINDE(WININDEXFI(n));
    view->Refresh = true;
    DBGOTO(p);
}

void registerEditCommands() {
    registerCommand({.id = kCmdChangeRecord,
                     .handler = [] { G_EDITREC(); },
                     .routine = "G_EDITREC",
                     .dispatch = Dispatch::Greyed,
                     .changesTable = true});
    registerCommand({.id = kCmdAddRecord,
                     .handler = [] { G_ADD(); },
                     .routine = "G_ADD",
                     .dispatch = Dispatch::Greyed,
                     .changesTable = true});
    registerCommand({.id = kCmdDuplicate,
                     .handler = [] { G_DUPLICAT(); },
                     .routine = "G_DUPLICAT",
                     .dispatch = Dispatch::Greyed,
                     .changesTable = true});
    registerCommand({.id = kCmdInsertBlank,
                     .handler = [] { G_INSERT(); },
                     .routine = "G_INSERT",
                     .dispatch = Dispatch::Greyed,
                     .changesTable = true});
    registerCommand({.id = kCmdInsertKey,
                     .handler = [] { G_INSERT(); },
                     .routine = "G_INSERT",
                     .dispatch = Dispatch::Greyed,
                     .changesTable = true});
    registerCommand(
        {.id = kCmdVertical, .handler = [] { G_RECORD(); }, .routine = "G_RECORD", .dispatch = Dispatch::Plain});
    registerCommand(
        {.id = kCmdHorizontal, .handler = [] { G_BROWSE(); }, .routine = "G_BROWSE", .dispatch = Dispatch::Plain});
}

}  // namespace dovrel
