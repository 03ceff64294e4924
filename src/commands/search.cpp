// Go to, locate and seek.
//
// Geometry (boxes in frame style 4 with a shadow, in the popup colour):
//   Go to    rows 3..5, columns 25..53 (rows 3..6, columns 25..55 saved);
//            "GoTo Record #" at row 4, column 30; notices on row 5
//   Locate   rows 4..6, columns 15..63 (rows 4..7, columns 15..65 saved);
//            "Locate For :" at row 5, column 20; notices on row 6
//   Seek     rows 3..5, columns 15..63 (rows 3..6, columns 15..76 saved, as
//            the numeric entry runs past the box); the label at row 4,
//            column 20; notices on row 5
// Every entry starts one column after its label.
#include "commands/search.h"

#include <memory>
#include <optional>

#include "commands/index_list.h"
#include "desktop/wintable.h"
#include "menu/appmenu.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/getsys/getsys.h"
#include "platform/table/movesnapshot.h"
#include "platform/table/selectedarea.h"
#include "platform/value/convert.h"
#include "screen/box.h"
#include "ui/codepages.h"
#include "ui/display.h"
#include "ui/params.h"
#include "ui/registry.h"
#include "ui/utils.h"
#include "views/qelviewit.h"
#include "platform/files/text.h"

namespace dovrel {

namespace {

constexpr double kNoticeSeconds = 4;

struct SearchState {
    std::string seek;
    std::string locate;
};

SearchState& state() {
    static SearchState s;
    return s;
}

void putAt(int row, int col, const std::string& text) {
    SETPOS(row, col);
    DISPOUT(text);
}

std::string between(int left, int right) { return "center," + std::to_string(left) + "," + std::to_string(right); }

// A notice on a box's bottom frame line; waits up to 4 seconds for a key
// unless told not to.
void notice(const std::string& text, int row, int left, int right, bool wait = true) {
    QELMESG(noticeText(text), row, between(left, right));
    if (wait) {
        SETCURSOR(kCursorNone);
        INKEY(kNoticeSeconds);
    }
}

// One entry bound to value, edited with the cursor shown and hidden after;
// true unless the form was left with Esc. A text entry of cp takes and
// shows that code page (the table's, for what is compared with its bytes).
bool editValue(int row, int col, const char* name, Value& value, const char* picture, int cp = 437) {
    GetList list;
    {
        ScreenTextCodePage text(cp);
        GETVALUE(list, row, col, name, value, picture);
    }
    SETCURSOR(kCursorNormal);
    READMODAL(list);
    SETCURSOR(kCursorNone);
    return LASTKEY() != kKeyEsc;
}

void refreshView() {
    if (std::shared_ptr<QelViewit> view = WINOBJ()) view->Refresh = true;
}

int digitsOf(uint32_t n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// A locate condition that changes nothing and waits for nothing: what it
// finds cannot depend on the order the records are tested in. Text with a
// macro is left to the ordinary walk (its expansion is the block's own).
bool orderFree(const std::string& condition) {
    return condition.find('&') == std::string::npos && compilePureExpr(condition).expr != nullptr;
}

}  // namespace

std::string noticeText(const std::string& text) { return "\x10\x10" + text + "\x11\x11"; }

std::string lastSeekText() { return state().seek; }
std::string lastSeekText(const std::string& text) { return state().seek = text; }
std::string lastLocateCondition() { return state().locate; }
std::string lastLocateCondition(const std::string& condition) { return state().locate = condition; }
void resetSearchMemory() { state() = SearchState{}; }

void G_GOTO() {
    ScreenStateGuard screen;
    AreaSelection area(CURRENT_WI());
    const long start = static_cast<long>(RECNO());
    Value target = Value::num(DBEOF() ? 0 : static_cast<double>(start));
    ScreenRegion region(3, 25, 6, 55);
    SETCOLOR(POPUP_COLO());
    WINBOX(3, 25, 5, 53, std::nullopt, Frame(4), true, false);
    putAt(4, 30, "GoTo Record #");
    const std::string picture(static_cast<size_t>(digitsOf(LASTREC())), '#');
    if (!editValue(4, 44, "v_goto", target, picture.c_str())) return;
    // Typed to its last digit the entry ends by itself: an Enter typed
    // right after it was meant to end the entry, never to change the record.
    const int ended = LASTKEY();
    if (ended >= '0' && ended <= '9' && NEXTKEY() == kKeyEnter) INKEY();
    const double n = target.isNum() ? target.n : 0;
    if (n < 1 || n > static_cast<double>(LASTREC())) {
        notice(kNoticeOutOfScope, 5, 25, 53);
        DBGOTO(start);
        return;
    }
    DBGOTO(static_cast<long>(n));
    // The rows show the record reached before any further key is taken.
    if (std::shared_ptr<QelViewit> view = WINOBJ()) {
        region.restore();
        MoveSnapshot snapshot;
        view->Refresh = true;
        view->DrawNow();
    } else {
        refreshView();
    }
}

void G_LOCATE() {
    ScreenStateGuard screen;
    AreaSelection area(CURRENT_WI());
    const long start = static_cast<long>(RECNO());
    ScreenRegion region(4, 15, 7, 65);
    SETCOLOR(POPUP_COLO());
    WINBOX(4, 15, 6, 63, std::nullopt, Frame(4), true, false);
    putAt(5, 20, "Locate For :");
    Value entry = Value::chr(padRight(lastLocateCondition(), 256));
    // Typed in the table's code page: its texts compare with the table's bytes.
    if (!editValue(5, 33, "v_locate", entry, "@KS27", tableCodePage(CURRENT_WI()))) return;
    const std::string condition = trimBlanks(entry.isChar() ? entry.s : std::string());
    if (condition.empty()) return;
    if (TYPE(condition) != "L") {
        notice(kNoticeLocateError, 6, 15, 63);
        return;
    }
    notice(kNoticeSearching, 6, 15, 63, false);
    presentScreen();  // a long search shows it while it runs

    bool aborted = false;
    try {
        const std::shared_ptr<CodeBlock> test = compileBlock("{||" + condition + "}");
        if (!test) return;
        // The search finds the next matching record, not the current one.
        const Value now = test->eval({});
        if (now.isLogic() && now.l) DBSKIP(1);
        lastLocateCondition(condition);
        const auto escaped = [&] {
            if (!escapePending()) return false;
            aborted = true;
            return true;
        };
        // A condition that changes nothing finds the same record whatever
        // order the records are tested in, so with an index open they are
        // tested in file order. Keys typed ahead are consumed one per
        // record tested, so then the records are tested in index order.
        if (orderFree(condition) && NEXTKEY() == 0) {
            DBLOCANY(test, escaped);
        } else {
            const std::shared_ptr<CodeBlock> going = blockOf([&] { return Value::logic(!escaped()); });
            DBLOCATE(test, going, std::nullopt, std::nullopt, true);
        }
    } catch (const Break&) {
        // A record the condition could not be evaluated on: the error
        // handler has told the user; the pointer goes back.
        DBGOTO(start);
        return;
    }
    putAt(6, 16, std::string(46, '\xCD'));
    if (DBEOF()) {
        notice(kNoticeOutOfScope, 6, 15, 63);
        DBGOTO(start);
    } else if (aborted) {
        notice(kNoticeAborted, 6, 15, 63);
        DBGOTO(start);
    } else {
        refreshView();
    }
}

void G_SEEK() {
    ScreenStateGuard screen;
    AreaSelection area(CURRENT_WI());
    const long start = static_cast<long>(RECNO());
    ScreenRegion region(3, 15, 6, 76);
    // No index, a key that cannot be evaluated and a logical key all leave
    // nothing to seek.
    const std::string key = INDEXKEY(0);
    const std::string type = trimBlanks(key).empty() ? std::string("U") : TYPE(key);
    // A numeric key's entry holds 30 digits from column 44, past the box a
    // character or date entry needs: its box reaches column 74 to hold it,
    // and its shadow stays inside the saved region.
    const int boxRight = type == "N" ? 74 : 63;
    SETCOLOR(POPUP_COLO());
    WINBOX(3, 15, 5, boxRight, std::nullopt, Frame(4), true, false);
    Value entry;
    bool accepted = false;
    if (type == "C") {
        putAt(4, 20, "Seek:");
        entry = Value::chr(padRight(lastSeekText(), 256));
        accepted = editValue(4, 26, "v_search", entry, "@KS30", tableCodePage(CURRENT_WI()));
        entry = Value::chr(rtrimBlanks(entry.isChar() ? entry.s : std::string()));
        lastSeekText(entry.s);
    } else if (type == "N") {
        putAt(4, 20, "Enter pattern for seek:");
        entry = VAL(lastSeekText());
        accepted = editValue(4, 44, "v_search", entry, std::string(30, '#').c_str());
        // STR's own width for the number, not the entry's.
        lastSeekText(STR(Value::num(entry.isNum() ? entry.n : 0, -1, entry.isNum() ? entry.dec : 0)));
    } else if (type == "D") {
        putAt(4, 20, "Enter pattern for seek:");
        entry = Value::dateOf(CTOD(lastSeekText()));
        accepted = editValue(4, 44, "v_search", entry, "");
        lastSeekText(DTOC(entry.isDate() ? entry.date : 0));
    } else {
        QELMESG(kIndexNotOpen, 4, between(15, 63));
        SETCURSOR(kCursorNone);
        INKEY(kNoticeSeconds);
        return;
    }
    if (!accepted) return;
    DBSEEK(entry, false);
    if (DBEOF()) {
        notice(kNoticeNotFound, 5, 15, boxRight);
        DBGOTO(start);
        return;
    }
    refreshView();
}

void registerSearchCommands() {
    registerCommand(
        {.id = kCmdGoto, .handler = [] { G_GOTO(); }, .routine = "G_GOTO", .dispatch = Dispatch::Greyed});
    registerCommand(
        {.id = kCmdLocate, .handler = [] { G_LOCATE(); }, .routine = "G_LOCATE", .dispatch = Dispatch::Greyed});
    registerCommand(
        {.id = kCmdSeek, .handler = [] { G_SEEK(); }, .routine = "G_SEEK", .dispatch = Dispatch::Greyed});
}

}  // namespace dovrel
