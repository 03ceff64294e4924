// The read loop and the form state behind UPDATED, READVAR and activeGet,
// and the functions that make entries (GET, GETA, GETBOUND, SAYGET).
//
// Guarantees: the form always ends with the cursor shape it found and the
// scoreboard cells it used put back; a Break or quit raised by a key block or a
// check unwinds through the loop with the same restored and the form's
// state popped, so an outer form carries on undisturbed; LASTKEY() after
// the form is the key that ended it, whatever a key block read meanwhile.
#include <algorithm>
#include <optional>

#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/input.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/console/settings.h"
#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/files/process.h"
#include "platform/files/text.h"
#include "platform/getsys/getsys.h"

namespace dovrel {

namespace {

// The scoreboard cells on row 0.
constexpr int kScoreCol = 60;
constexpr int kScoreMsgCol = 64;

struct FormState {
    Get* active = nullptr;
    bool updated = false;
};

struct ReadState {
    std::vector<FormState*> forms;  // innermost last
    bool lastUpdated = false;
};

ReadState& rs() {
    static ReadState s;
    return s;
}

bool insertOn() { return SET(kSetInsert).logic(); }

// A message shown for a refused date or number: on the scoreboard, or on
// the message row when the scoreboard is off. The cells it covers come back
// at the next key. A message that must be read whole (a typed character
// refused) goes on the message row, else on the last row, centred.
class EntryMessage {
public:
    void show(const std::string& text, bool always = false) {
        clear();
        if (SET(kSetScoreboard).logic() && !always) {
            row_ = 0;
            col_ = kScoreMsgCol;
        } else if (always && (SET(kSetMessage).num() <= 0 || SET(kSetMessage).num() > MAXROW())) {
            row_ = MAXROW();
            col_ = std::max(0, (MAXCOL() + 1 - static_cast<int>(text.size())) / 2);
        } else {
            int r = static_cast<int>(SET(kSetMessage).num());
            if (r <= 0 || r > MAXROW()) return;
            row_ = r;
            col_ = SET(kSetMCenter).logic() ? std::max(0, (MAXCOL() + 1 - static_cast<int>(text.size())) / 2) : 0;
        }
        right_ = std::min(MAXCOL(), col_ + static_cast<int>(text.size()) - 1);
        saved_ = SAVESCREEN(row_, col_, row_, right_);
        videoScreen().write(row_, col_, text, standardAttr());
        shown_ = true;
    }
    void clear() {
        if (!shown_) return;
        RESTSCREEN(row_, col_, row_, right_, saved_);
        shown_ = false;
    }

private:
    bool shown_ = false;
    int row_ = 0, col_ = 0, right_ = 0;
    std::string saved_;
};

// How the active entry is being left.
enum class Leave { Next, Down, Prev, First, Write, Escape, Goto };

class FormRun {
public:
    explicit FormRun(GetList& list) : list_(list) {
        ReadState& s = rs();
        s.forms.push_back(&state_);
        startShape_ = SETCURSOR();
        cursorShown_ = startShape_ != kCursorNone;
        scoreboard_ = SET(kSetScoreboard).logic();
        showInsertMode();
    }
    ~FormRun() {
        msg_.clear();
        hideIns();
        SETCURSOR(startShape_);
        ReadState& s = rs();
        if (!s.forms.empty()) s.forms.pop_back();
        s.lastUpdated = state_.updated;
    }
    FormRun(const FormRun&) = delete;
    FormRun& operator=(const FormRun&) = delete;

    bool run();

private:
    GetList& list_;
    FormState state_;
    int startShape_;
    bool cursorShown_;
    bool scoreboard_ = false;
    bool insShown_ = false;
    std::string insSaved_;  // the cells "Ins" covers
    EntryMessage msg_;
    int endKey_ = 0;
    bool ended_ = false;
    int gotoTarget_ = -1;

    int count() const { return static_cast<int>(list_.size()); }
    Get& at(int i) { return *list_[static_cast<size_t>(i)]; }
    bool enterable(int i) {
        if (i < 0 || i >= count() || !list_[static_cast<size_t>(i)] || at(i).type() == 'U') return false;
        Get& g = at(i);
        if (!g.when) return true;
        // READVAR names the entry while its pre-entry test runs.
        Get* before = state_.active;
        state_.active = &g;
        bool ok = g.when(g);
        state_.active = before;
        return ok;
    }
    // The first entry from `from` on, stepping by dir, that may be entered.
    int find(int from, int dir) {
        for (int i = from; i >= 0 && i < count(); i += dir)
            if (enterable(i)) return i;
        return -1;
    }
    // Only the cells the scoreboard uses are touched, and only while it
    // shows something: the rest of row 0 (a title, a clock) stays live.
    void showInsertMode() {
        if (cursorShown_) SETCURSOR(insertOn() ? kCursorHalf : kCursorNormal);
        if (!scoreboard_) return;
        if (insertOn() && !insShown_) {
            insSaved_ = SAVESCREEN(0, kScoreCol, 0, kScoreCol + 2);
            videoScreen().write(0, kScoreCol, "Ins", standardAttr());
            insShown_ = true;
        } else if (!insertOn()) {
            hideIns();
        }
    }
    void hideIns() {
        if (!insShown_) return;
        RESTSCREEN(0, kScoreCol, 0, kScoreCol + 2, insSaved_);
        insShown_ = false;
    }
    void redrawOthers(Get* active) {
        for (auto& p : list_)
            if (p && p.get() != active) p->display();
        if (active) active->display();
    }
    int readKey(Get& g);
    void pasteInto(Get& g);
    Leave edit(Get& g);
    bool postValidate(Get& g);
};

// Waits for a key; a left click on an entry is handled here (the cursor
// moves inside the active entry, or the form is asked to go to another one:
// then 0 is returned and gotoTarget_ is set).
int FormRun::readKey(Get& g) {
    // Text pasted while the entry waits is the entry's (kKeyPaste); at any
    // other time the console drops it.
    PasteTarget pasteHere;
    for (;;) {
        waitKeyOrButton(0);
        // A pending press came before any key now in the buffer: keys are
        // only taken from the back end while the buffer is empty.
        const MouseState& m = mouseState();
        if (m.pressPending) {
            int row = m.pressRow, col = m.pressCol, buttons = m.pressButtons;
            takeMousePress();
            if (!(buttons & kMouseLeft)) continue;
            if (g.contains(row, col)) {
                g.cursorToColumn(col);
                g.display();
                continue;
            }
            for (int i = 0; i < count(); ++i) {
                if (list_[static_cast<size_t>(i)] && list_[static_cast<size_t>(i)].get() != &g &&
                    at(i).contains(row, col)) {
                    gotoTarget_ = i;
                    return 0;
                }
            }
            continue;
        }
        int k = INKEY();
        if (k != 0) return k;
        // A button held down with no new press: wait a little for the next
        // event instead of spinning. Input that can never come (a test
        // script used up with the button still down) ends the wait as any
        // wait without limit does.
        Backend* b = currentBackend();
        if (b && b->inputExhausted()) throw ScriptEnded();
        k = INKEY(0.05);
        if (k != 0) return k;
    }
}

// Pasted text is typed into the entry as its characters, at the cursor in
// the insert mode in force, and goes no further than the entry's end: the
// rest is cut off and the cursor stays in the entry, whatever SET CONFIRM
// says. A character the entry refuses (a letter in a number, one the
// table's code page lacks) is left out. Nothing of a paste is ever a key.
void FormRun::pasteInto(Get& g) {
    const std::vector<int> text = takePastedText();
    bool refused = false, cut = false, noSuchChar = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (g.typedOut()) {
            cut = true;
            break;
        }
        const std::optional<uint8_t> ch = typedCharIn(text[i], g.type() == 'C' ? g.codePage : 437);
        if (!ch) {
            noSuchChar = true;
            continue;
        }
        if (!g.typeChar(*ch, insertOn())) refused = true;
    }
    if (noSuchChar && g.type() == 'C' && g.codePage != 437)
        msg_.show("Code page " + std::to_string(g.codePage) + " has no such character", true);
    if ((refused || cut || noSuchChar) && setBellOn()) bell();
    // Past the end the cursor waits on the last place, as after typing it.
    g.display();
}

// Edits the active entry until a key leaves it.
Leave FormRun::edit(Get& g) {
    for (;;) {
        g.display();
        gotoTarget_ = -1;
        int key = readKey(g);
        if (key == 0 && gotoTarget_ >= 0) {
            msg_.clear();
            return Leave::Goto;
        }
        if (runSetKey(key, PROCNAME(0), PROCLINE(0), g.readVarName())) {
            g.reload();
            redrawOthers(&g);
            continue;
        }
        msg_.clear();  // an invalid-entry message stays until the next key of the entry's own
        endKey_ = key;
        switch (key) {
            case kKeyEsc:
                if (SET(kSetEscape).logic()) return Leave::Escape;
                break;
            case kKeyEnter: return Leave::Next;
            case kKeyDown:
            case kKeyTab: return Leave::Down;
            case kKeyUp:
            case kKeyShiftTab: return Leave::Prev;
            case kKeyCtrlHome: return Leave::First;
            case kKeyPgDn:
            case kKeyPgUp:
            case kKeyCtrlW: return Leave::Write;
            case kKeyIns:
                SET(kSetInsert, !insertOn());
                showInsertMode();
                break;
            case kKeyLeft: g.left(); break;
            case kKeyRight: g.right(); break;
            case kKeyHome: g.home(); break;
            case kKeyEnd: g.end(); break;
            case kKeyCtrlLeft: g.wordLeft(); break;
            case kKeyCtrlRight: g.wordRight(); break;
            case kKeyBackspace: g.backspace(); break;
            case kKeyDel: g.del(); break;
            case kKeyCtrlT: g.delWordRight(); break;
            case kKeyCtrlY: g.delEnd(); break;
            case kKeyCtrlBackspace: g.delWordLeft(); break;
            case kKeyCtrlU: g.undo(); break;
            case kKeyPaste: pasteInto(g); break;
            default:
                if ((key >= 32 && key <= 255) || isUnicodeKey(key)) {
                    const std::optional<uint8_t> ch = typedCharIn(key, g.type() == 'C' ? g.codePage : 437);
                    if (!ch) {
                        // Never a substitute: the character is not typed.
                        if (g.type() == 'C' && g.codePage != 437)
                            msg_.show("Code page " + std::to_string(g.codePage) + " has no such character", true);
                        if (setBellOn()) bell();
                        break;
                    }
                    const bool wasOut = g.typedOut();
                    bool ok = g.typeChar(*ch, insertOn());
                    if (!ok && !wasOut && g.passRefused) {
                        putBackTypeahead({key});
                        return Leave::Next;
                    }
                    if (g.typedOut()) {
                        if (setBellOn()) bell();
                        g.display();
                        if (!SET(kSetConfirm).logic()) return Leave::Next;
                    } else if (!ok && setBellOn()) {
                        bell();
                    }
                }
                break;
        }
    }
}

// Leaving an entry by anything but Esc: the buffer must read as a value,
// the variable takes it, and the acceptance test must pass. A refused value
// is taken back out of the variable.
bool FormRun::postValidate(Get& g) {
    bool ok = true;
    Value v = g.bufferValue(&ok);
    if (!ok) {
        msg_.show(g.type() == 'D' ? "Invalid date" : "Invalid number");
        if (setBellOn()) bell();
        return false;
    }
    std::optional<Value> old;
    if (g.changed()) {
        old = g.varGet();
        g.varPut(v);
    }
    if (g.valid && !g.valid(g)) {
        if (old && sameValue(g.varGet(), v)) g.varPut(*old);
        redrawOthers(&g);
        return false;
    }
    if (old && !sameValue(*old, v)) state_.updated = true;
    return true;
}

bool FormRun::run() {
    int pos = find(0, 1);
    while (pos >= 0 && pos < count() && !ended_) {
        // Held here so that a key block that empties the list cannot pull
        // the entry away while it is being edited.
        std::shared_ptr<Get> hold = list_[static_cast<size_t>(pos)];
        Get& g = *hold;
        state_.active = &g;
        g.setFocus();
        Leave how;
        for (;;) {
            how = edit(g);
            if (how == Leave::Escape || postValidate(g)) break;
            g.holdInside();
        }
        g.killFocus();
        state_.active = nullptr;
        int next = pos;
        switch (how) {
            case Leave::Escape:
            case Leave::Write: ended_ = true; break;
            case Leave::Next:
                next = find(pos + 1, 1);
                if (next < 0) ended_ = true;
                break;
            case Leave::Down:
                next = find(pos + 1, 1);
                if (next < 0) {
                    if (READEXIT())
                        ended_ = true;
                    else
                        next = pos;
                }
                break;
            case Leave::Prev:
                next = find(pos - 1, -1);
                if (next < 0) {
                    if (READEXIT())
                        ended_ = true;
                    else
                        next = pos;
                }
                break;
            case Leave::First:
                next = find(0, 1);
                if (next < 0) next = pos;
                break;
            case Leave::Goto: next = enterable(gotoTarget_) ? gotoTarget_ : pos; break;
        }
        pos = next;
    }
    if (endKey_ != 0) setLastKey(endKey_);
    return state_.updated;
}

// Builds and raises an error about an entry; returns when the handler lets
// the failure go by default (the entry is then skipped).
void entryError(int gencode, const std::string& what, const std::string& name) {
    ErrorObject err = baseError(gencode, what).operation(name).canDefault();
    raiseError(err);
}

Get& addEntry(GetList& list, int row, int col, std::string name, GetBinding binding, std::string_view picture,
              GetCheck valid, GetCheck when) {
    auto g = std::make_shared<Get>(row, col, std::move(name), std::move(binding), picture);
    g->valid = std::move(valid);
    g->when = std::move(when);
    list.push_back(g);
    if (g->type() == 'U') entryError(EG_DATATYPE, "Entry of a value that cannot be edited", g->name());
    g->display();
    return *g;
}

GetBinding arrayBinding(std::shared_ptr<ValueArray> arr, int index) {
    GetBinding b;
    b.read = [arr, index]() -> Value {
        if (!arr || index < 1 || static_cast<size_t>(index) > arr->size()) return Value();
        return (*arr)[static_cast<size_t>(index - 1)];
    };
    b.write = [arr, index](const Value& v) {
        if (!arr || index < 1 || static_cast<size_t>(index) > arr->size()) return;
        (*arr)[static_cast<size_t>(index - 1)] = v;
    };
    return b;
}

}  // namespace

// ---------------------------------------------------------------- making entries

Get& GET(GetList& list, int row, int col, std::string_view varName, std::string_view picture, GetCheck valid,
         GetCheck when) {
    std::string name(varName);
    if (!findMemvar(name)) memvarGet(name);  // raises "no variable" through the error block
    GetBinding b;
    b.read = [name]() -> Value {
        Value* v = findMemvar(name);
        return v ? *v : Value();
    };
    b.write = [name](const Value& v) { memvarPut(name, v); };
    return addEntry(list, row, col, name, std::move(b), picture, std::move(valid), std::move(when));
}

Get& GETA(GetList& list, int row, int col, std::string_view arrayVarName, int index, std::string_view picture,
          GetCheck valid, GetCheck when) {
    std::string name(arrayVarName);
    std::string readVar = upperCase(name) + "[" + std::to_string(index) + "]";
    Value* v = findMemvar(name);
    if (!v) memvarGet(name);  // raises "no variable"
    if (v && !v->isArray()) {
        entryError(EG_ARG, "Variable does not hold an array", upperCase(name));
    } else if (v && (index < 1 || static_cast<size_t>(index) > v->arr->size())) {
        entryError(EG_BOUND, "Array element out of range", readVar);
    }
    // The variable is looked up at every read and write, so the entry
    // follows it when it is given another array.
    auto element = [name, index]() -> Value* {
        Value* a = findMemvar(name);
        if (!a || !a->isArray() || !a->arr || index < 1 || static_cast<size_t>(index) > a->arr->size())
            return nullptr;
        return &(*a->arr)[static_cast<size_t>(index - 1)];
    };
    GetBinding b;
    b.read = [element]() -> Value {
        Value* e = element();
        return e ? *e : Value();
    };
    b.write = [element](const Value& val) {
        if (Value* e = element()) *e = val;
    };
    auto g = std::make_shared<Get>(row, col, name, std::move(b), picture);
    g->setReadVarName(readVar);
    g->valid = std::move(valid);
    g->when = std::move(when);
    list.push_back(g);
    if (g->type() == 'U' && element()) entryError(EG_DATATYPE, "Entry of a value that cannot be edited", readVar);
    g->display();
    return *g;
}

Get& GETA(GetList& list, int row, int col, std::shared_ptr<ValueArray> array, std::string_view name, int index,
          std::string_view picture, GetCheck valid, GetCheck when) {
    std::string readVar = upperCase(name) + "[" + std::to_string(index) + "]";
    if (array && (index < 1 || static_cast<size_t>(index) > array->size()))
        entryError(EG_BOUND, "Array element out of range", readVar);
    auto binding = arrayBinding(array, index);
    auto g = std::make_shared<Get>(row, col, std::string(name), std::move(binding), picture);
    g->setReadVarName(readVar);
    g->valid = std::move(valid);
    g->when = std::move(when);
    list.push_back(g);
    bool inRange = array && index >= 1 && static_cast<size_t>(index) <= array->size();
    if (g->type() == 'U' && inRange) entryError(EG_DATATYPE, "Entry of a value that cannot be edited", readVar);
    g->display();
    return *g;
}

Get& GETBOUND(GetList& list, int row, int col, std::string_view name, GetBinding binding, std::string_view picture,
              GetCheck valid, GetCheck when) {
    return addEntry(list, row, col, std::string(name), std::move(binding), picture, std::move(valid),
                    std::move(when));
}

Get& GETVALUE(GetList& list, int row, int col, std::string_view name, Value& var, std::string_view picture,
              GetCheck valid, GetCheck when) {
    Value* p = &var;
    GetBinding b{[p] { return *p; }, [p](const Value& v) { *p = v; }};
    return addEntry(list, row, col, std::string(name), std::move(b), picture, std::move(valid), std::move(when));
}

Get& SAYGET(GetList& list, int row, int col, std::string_view label, std::string_view varName,
            std::string_view picture, GetCheck valid, GetCheck when) {
    int next = videoScreen().write(row, col, label, standardAttr());
    return GET(list, row, next + 1, varName, picture, std::move(valid), std::move(when));
}

// ---------------------------------------------------------------- the read loop

bool READMODAL(GetList& list) {
    FormRun form(list);
    return form.run();
}

bool UPDATED() {
    const ReadState& s = rs();
    return s.forms.empty() ? s.lastUpdated : s.forms.back()->updated;
}

bool READEXIT() { return SET(kSetExit).logic(); }

bool READEXIT(bool on) { return SET(kSetExit, on).logic(); }

bool READINSERT() { return insertOn(); }

bool READINSERT(bool on) { return SET(kSetInsert, on).logic(); }

std::string READVAR() {
    Get* g = activeGet();
    return g ? g->readVarName() : std::string();
}

Get* activeGet() {
    const ReadState& s = rs();
    return s.forms.empty() ? nullptr : s.forms.back()->active;
}

}  // namespace dovrel
