// The Del key's toggle, the group delete/undelete dialog, the group replace
// dialog with its field picker, and the group run they share.
//
// Geometry (rows, columns):
//   delete   saves 5..19 x 5..62, box 5..18 x 5..60, title on row 5; the
//            choice " Delete " / " unDelete " on row 8 from column 22,
//            "Highlight choice" on row 11; the form on rows 11..14 from
//            column 6; "Deleting" / "Recalling" on row 17
//   replace  saves 3..17 x 12..69, box 3..16 x 12..67, title on row 3; the
//            form on rows 5..12 from column 13; "< Replacing >" on row 15;
//            the index-key refusal on rows 14..16
//   picker   saves 4..16 x 49..67; list rows 7..14 (fewer for a short
//            structure), columns 51..63
// Check messages use the group commands' MSG (rows 15 and 16).
//
// Both dialogs change many records at once: keys typed (or pasted) before
// a dialog shows are dropped, so only keys pressed after it answer it.
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "commands/group.h"
#include "commands/index_list.h"
#include "desktop/wintable.h"
#include "locking/locking.h"
#include "menu/appmenu.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/console/settings.h"
#include "platform/expr/expr.h"
#include "platform/getsys/getsys.h"
#include "platform/table/selectedarea.h"
#include "screen/box.h"
#include "screen/promptmenu.h"
#include "ui/codepages.h"
#include "ui/display.h"
#include "ui/notices.h"
#include "ui/params.h"
#include "ui/registry.h"
#include "ui/utils.h"
#include "views/arrayview.h"
#include "views/qelviewit.h"
#include "platform/files/onexit.h"
#include "platform/files/text.h"

namespace dovrel {

namespace {

constexpr size_t kFieldEntry = 10;
constexpr size_t kTextEntry = 256;
const char* const kScopeNote = "     0=All or Next # of records";

GroupMemory& memory() {
    static GroupMemory m;
    return m;
}

// A remembered condition as the dialog offers it: one that begins with "."
// (the ".T." an empty entry became) is offered empty.
std::string offered(const std::string& remembered) {
    return !remembered.empty() && remembered[0] == '.' ? std::string() : remembered;
}

std::string textVar(const char* name) {
    const Value v = memvarGet(name);
    return v.isChar() ? v.s : std::string();
}

long scopeVar() {
    const Value v = memvarGet("how_many");
    return v.isNum() && v.n > 0 ? static_cast<long>(v.n) : 0;
}

bool notLogical(const std::string& text) {
    const std::string t = trimBlanks(text);
    return !t.empty() && TYPE(t) != "L";
}

// The F1 binding for the length of a form: the field picker.
class PickerKey {
public:
    PickerKey() : previous_(SETKEY(kKeyF1, [](const std::string&, int, const std::string&) { POP_IT(); })) {}
    ~PickerKey() { SETKEY(kKeyF1, previous_); }
    PickerKey(const PickerKey&) = delete;
    PickerKey& operator=(const PickerKey&) = delete;

private:
    KeyBlock previous_;
};

// The locks a group change took go when the command ends, however it ends.
struct UnlockAtEnd {
    ~UnlockAtEnd() {
        try {
            if (currentArea().used()) DBUNLOCK();
        } catch (...) {
        }
    }
};

// The number entry of SCOPE: 0 or more.
GetCheck scopeCheck() {
    return GetCheck([](Get& g) {
        const Value v = g.varGet();
        return v.isNum() && v.n >= 0;
    });
}

// The condition part both group forms share: the FOR, WHILE and SCOPE
// variables, their entries and their check, and what is remembered of them.

// Declares for_cond, while_cond and how_many with the texts and scope the
// form offers.
void declareConditions(PrivateScope& vars, const std::string& forText, const std::string& whileText, long scope) {
    vars.declare("for_cond", Value::chr(padRight(forText, std::max(kTextEntry, forText.size()))));
    vars.declare("while_cond", Value::chr(padRight(whileText, std::max(kTextEntry, whileText.size()))));
    vars.declare("how_many", Value::num(static_cast<double>(scope)));
}

// The FOR, WHILE and SCOPE entries one under another from row at col, and
// the note on SCOPE under them. The conditions are compared with the
// table's bytes, so they are typed in its code page; picture sets how wide
// they show.
void conditionEntries(GetList& form, int row, int col, const char* picture) {
    {
        ScreenTextCodePage tableText(tableCodePage(SELECT()));
        SAYGET(form, row, col, "FOR   ", "for_cond", picture);
        SAYGET(form, row + 1, col, "WHILE ", "while_cond", picture);
    }
    SAYGET(form, row + 2, col, "SCOPE ", "how_many", "9999999", scopeCheck());
    SETPOS(row + 3, col);
    DISPOUT(kScopeNote);
}

// Why the typed conditions cannot run (one of them is not logical), or nullptr.
const char* conditionFault() {
    if (notLogical(textVar("for_cond"))) return kMsgForNotLogical;
    if (notLogical(textVar("while_cond"))) return kMsgWhileNotLogical;
    return nullptr;
}

// What the condition entries stand at now: trimmed, ".T." for an empty
// condition once a run has begun.
void rememberConditions(std::string& forText, std::string& whileText, long& scope) {
    forText = trimBlanks(textVar("for_cond"));
    whileText = trimBlanks(textVar("while_cond"));
    scope = scopeVar();
}

// The keystrokes that type a chosen field name into the field entry; with
// confirm on, the cursor is taken back to the entry's start and Enter moves on.
std::string pickedKeys(const std::string& name) {
    std::string keys = padRight(name, std::max(kFieldEntry, name.size()));
    if (SET(kSetConfirm).logic()) {
        keys += std::string(kFieldEntry, static_cast<char>(kKeyLeft));
        keys += static_cast<char>(kKeyEnter);
    }
    return keys;
}

// Watches the errors raised while a group run goes on: a failure the
// handler lets go by default (a field that cannot take the value, a table
// that cannot be written) ends the run after that record, so that one fault
// is told once instead of once per record. Errors the handler settles with
// a value (division by zero) or by retrying do not end it.
class FailureWatch {
public:
    FailureWatch()
        : previous_(ERRORBLOCK([this](ErrorObject& e) {
              const ErrorAnswer answer = previous_ ? previous_(e) : ErrorAnswer::byDefault();
              if (answer.kind == ErrorAnswer::Default) failed_ = true;
              return answer;
          })) {}
    ~FailureWatch() { ERRORBLOCK(previous_); }
    FailureWatch(const FailureWatch&) = delete;
    FailureWatch& operator=(const FailureWatch&) = delete;
    bool failed() const { return failed_; }

private:
    ErrorBlock previous_;
    bool failed_ = false;
};

}  // namespace

// A failure the error handler lets go by default ends the run after the
// record it happened on. Each record for which WHILE holds also takes one
// pending key (the console's cheap look, so a million records cost a few
// hundred looks at the terminal), and Esc ends the run before that record.
void runGroupChange(const std::shared_ptr<CodeBlock>& action) {
    std::string forText = trimBlanks(textVar("for_cond"));
    std::string whileText = trimBlanks(textVar("while_cond"));
    const long scope = scopeVar();
    if (forText.empty()) forText = ".T.";
    if (whileText.empty()) {
        whileText = ".T.";
        if (scope == 0) DBGOTOP();
    }
    memvarPut("for_cond", Value::chr(forText));
    memvarPut("while_cond", Value::chr(whileText));

    std::shared_ptr<QelViewit> view = WINOBJ();
    auto refresh = onExit([&view] {
        if (view) view->Refresh = true;
    });

    const std::shared_ptr<CodeBlock> forBlock = compileBlock("{||" + forText + "}");
    const std::shared_ptr<CodeBlock> whileCond = compileBlock("{||" + whileText + "}");
    if (!forBlock || !whileCond) return;
    FailureWatch watch;
    const std::shared_ptr<CodeBlock> whileBlock = blockOf([whileCond, &watch] {
        if (watch.failed()) return Value::logic(false);
        const Value v = whileCond->eval({});
        return Value::logic(v.isLogic() && v.l && !escapePending());
    });
    DBEVAL(action, forBlock, whileBlock, scope != 0 ? std::optional<long>(scope) : std::nullopt, std::nullopt,
           false);
}

const GroupMemory& groupMemory() { return memory(); }
void resetGroupMemory() { memory() = GroupMemory{}; }

// ---- the Del key ----------------------------------------------------------

void G_QUICKDEL() {
    // The phantom record of an empty table or past the end has no mark.
    if (!currentArea().used() || DBEOF()) return;
    if (!RRLOCK()) return;
    {
        UnlockAtEnd unlock;
        if (DELETED())
            DBRECALL();
        else
            DBDELETE();
    }
    if (std::shared_ptr<QelViewit> view = WINOBJ()) view->RefreshCurrent();
}

// ---- the field picker -----------------------------------------------------

bool FORCE() {
    KEYBOARD(std::string(1, static_cast<char>(kKeyF1)));
    return true;
}

void POP_IT() {
    if (READVAR() != "FIELD_MVAR") return;
    ScreenRegion region(4, 49, 16, 67);
    std::vector<std::string> lines;
    std::vector<std::string> names;
    for (const ViewField& f : shownFields()) {
        lines.push_back(" " + padRight(f.name, std::max(kFieldEntry, f.name.size())));
        names.push_back(f.name);
    }
    const int n = static_cast<int>(lines.size());
    const int bottom = n > 6 ? 14 : 6 + n;
    const std::string title = std::string("   Field  ") + "\x1B\x18\x19";
    const int choice = ARRAYDSP(lines, title, "", 7, 51, bottom, 63, 1, 0, false, {kKeyLeft});
    if (choice > 0 && choice <= n)
        KEYBOARD(pickedKeys(names[static_cast<size_t>(choice - 1)]));
    else
        KEYBOARD(std::string(1, static_cast<char>(kKeyEnter)));
}

// ---- group delete / undelete ----------------------------------------------

void G_DELETE() {
    if (!currentArea().used()) return;
    ScreenStateGuard state;
    GroupMemory& mem = memory();
    PrivateScope vars;
    declareConditions(vars, mem.deleteFor, offered(mem.deleteWhile), mem.deleteScope);

    ScreenRegion region(5, 5, 19, 62);
    SETCOLOR(POPUP_COLO());
    WINBOX(5, 5, 18, 60, std::nullopt, Frame(4), true, false);
    QELMESG("[ Delete/unDelete ]", 5, "center,5,60");

    int choice = 0;
    for (;;) {
        choice = DELETED() ? 2 : 1;
        const std::string first = " Delete ";
        ATPROMPT(8, 22, first);
        ATPROMPT(8, 22 + static_cast<int>(first.size()) + 3, " unDelete ");
        QELMESG("Highlight choice", 11, "center,5,60");
        // Only keys pressed after the dialog was shown answer it.
        discardTypeahead();
        choice = MENUTO(choice, "CHOICE");
        QELMESG(std::string(16, ' '), 11, "center,5,60");
        if (choice == 0) return;

        bool escaped = false;
        {
            PickerKey f1;
            GetList form;
            conditionEntries(form, 11, 6, "@S40");
            SETCURSOR(kCursorNormal);
            READMODAL(form);
            escaped = LASTKEY() == kKeyEsc;
            SETCURSOR(kCursorNone);
        }
        if (escaped) return;

        const char* failed = conditionFault();
        if (!failed) break;
        groupcmd::MSG(failed);
        SCROLL(11, 6, 17, 59);
    }

    {
        UnlockAtEnd unlock;
        auto remember = onExit([&mem] { rememberConditions(mem.deleteFor, mem.deleteWhile, mem.deleteScope); });
        if (FFLOCK()) {
            QELMESG(choice == 1 ? "Deleting" : "Recalling", 17, "center,5,60");
            presentScreen();  // seen while the run goes on
            const bool mark = choice == 1;
            runGroupChange(blockOf([mark] {
                if (mark)
                    DBDELETE();
                else
                    DBRECALL();
                return Value();
            }));
        }
    }
    if (DBEOF()) DBGOTOP();
}

// ---- group replace --------------------------------------------------------

namespace {

// The controlling index's key names the field (upper case, trimmed): the
// field cannot be replaced while that index orders the window.
bool inControllingKey(const std::string& field) {
    if (field.empty()) return false;
    const std::string key = upperCase(INDEXKEY(0));
    return !trimBlanks(key).empty() && key.find(field) != std::string::npos;
}

// Says so on the dialog's last three rows until a key is pressed.
void replaceKeyNotice() {
    ScreenRegion note(14, 12, 16, 67);
    QELMESG(kMsgReplaceKey, 14, "center,12,67");
    QELMESG(kMsgCloseIndexFirst, 15, "center,12,67");
    QELMESG(" Press any key ", 16, "center,12,67");
    clearTypeahead();
    INKEY(0);
}

std::string chosenField() { return upperCase(trimBlanks(textVar("field_mvar"))); }

}  // namespace

void G_REPLACE() {
    if (!currentArea().used()) return;
    ScreenStateGuard state;
    const uint32_t start = RECNO();
    GroupMemory& mem = memory();
    PrivateScope vars;
    vars.declare("field_mvar", Value::chr(padRight(mem.replaceField, kFieldEntry)));
    vars.declare("with_what", Value::chr(padRight(mem.replaceWith, kTextEntry)));
    declareConditions(vars, offered(mem.replaceFor), offered(mem.replaceWhile), mem.replaceScope);

    ScreenRegion region(3, 12, 17, 69);
    SETCOLOR(POPUP_COLO());
    WINBOX(3, 12, 16, 67, std::nullopt, Frame(4), true, false);
    QELMESG("[ Replace ]", 3, "center,12,67");

    for (;;) {
        bool escaped = false;
        {
            PickerKey f1;
            GetList form;
            // The key field is refused as soon as it is chosen.
            const GetCheck notTheKey([] {
                if (!inControllingKey(chosenField())) return true;
                replaceKeyNotice();
                return false;
            });
            SAYGET(form, 5, 13, "Field ", "field_mvar", "", notTheKey, GetCheck([] { return FORCE(); }));
            {
                // The value is in the table's code page, as the conditions are.
                ScreenTextCodePage tableText(tableCodePage(SELECT()));
                SAYGET(form, 6, 13, "WITH  ", "with_what", "@S20");
            }
            conditionEntries(form, 9, 13, "@S20");
            SETCURSOR(kCursorNormal);
            // Only keys pressed after the dialog was shown fill it in.
            discardTypeahead();
            READMODAL(form);
            escaped = LASTKEY() == kKeyEsc;
            SETCURSOR(kCursorNone);
        }
        if (escaped) return;

        const std::string field = chosenField();
        const std::string with = trimBlanks(textVar("with_what"));
        const int pos = field.empty() ? 0 : FIELDPOS(field);
        const char* failed = nullptr;
        if (pos == 0) {
            // Also a name that is no field of the table: nothing would be
            // replaced, so the field counts as not selected.
            failed = kMsgFieldNotSelected;
        } else if (with.empty()) {
            failed = kMsgNoReplaceExpr;
        } else {
            const char fieldType = currentArea().fields()[static_cast<size_t>(pos - 1)].type;
            const std::string withType = TYPE(with);
            if (withType != std::string(1, fieldType) && fieldType != 'M' && withType != "UI")
                failed = kMsgTypeMismatch;
            else
                failed = conditionFault();
        }
        if (failed) {
            groupcmd::MSG(failed);
            continue;
        }
        // The form may also end on another entry (PgDn) with the key field
        // in place: refused here then.
        if (inControllingKey(field)) {
            replaceKeyNotice();
            continue;
        }
        break;
    }

    {
        UnlockAtEnd unlock;
        auto remember = onExit([&mem] {
            mem.replaceField = rtrimBlanks(textVar("field_mvar"));
            mem.replaceWith = rtrimBlanks(textVar("with_what"));
            rememberConditions(mem.replaceFor, mem.replaceWhile, mem.replaceScope);
        });
        if (FFLOCK()) {
            QELMESG("< Replacing >", 15, "center,12,67");
            presentScreen();  // seen while the run goes on
            const std::shared_ptr<CodeBlock> action = compileBlock("{|| _FIELD->&field_mvar := &with_what}");
            if (action) runGroupChange(action);
        }
    }
    DBGOTO(static_cast<long>(start));
}

void registerGroupCommands() {
    registerCommand({.id = kCmdQuickDelete,
                     .handler = [] { G_QUICKDEL(); },
                     .routine = "G_QUICKDEL",
                     .dispatch = Dispatch::Greyed,
                     .changesTable = true});
    registerCommand({.id = kCmdDelete,
                     .handler = [] { G_DELETE(); },
                     .routine = "G_DELETE",
                     .dispatch = Dispatch::Greyed,
                     .changesTable = true});
    registerCommand({.id = kCmdReplace,
                     .handler = [] { G_REPLACE(); },
                     .routine = "G_REPLACE",
                     .dispatch = Dispatch::Greyed,
                     .changesTable = true});
    registerCommand({.id = kCmdPack,
                     .handler = [] { G_PACK(); },
                     .routine = "G_PACK",
                     .dispatch = Dispatch::Greyed,
                     .changesTable = true});
    registerCommand({.id = kCmdZap,
                     .handler = [] { G_ZAP(); },
                     .routine = "G_ZAP",
                     .dispatch = Dispatch::Greyed,
                     .changesTable = true});
}

}  // namespace dovrel
