// New index, modify index expression and recreate all indexes, with the
// expression form they share.
//
// Geometry, r being the last screen row (MAXROW()), every box in frame
// style 4 with a shadow, in the popup colour:
//   expression form  T = INT(r/2 + 7): box rows T..T+3, columns 3..73; the
//                    file name on row T+1 and the entry (250 characters,
//                    67 shown) on row T+2, both from column 5
//   New              the same T: box rows T..T+3, columns 3..34; rows
//                    T..T+4, columns 3..79 saved
//   New expression   T = INT(r/2 - 4): pick list rows T..T+9, columns 4..71;
//                    rows T+11..T+15, columns 3..75 saved around the form
//   Recreate all     T = INT(r/2 - 1): box rows T..T+7, columns 3..73, the
//                    list inside it on rows T+1..T+6, columns 4..72
#include "commands/index_build.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "commands/index_list.h"
#include "commands/index_open.h"
#include "commands/index_order.h"
#include "commands/msgline.h"
#include "desktop/wintable.h"
#include "menu/appmenu.h"
#include "platform/console/clock.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/console/settings.h"
#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/files/paths.h"
#include "platform/getsys/getsys.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "screen/box.h"
#include "screen/qelmouse.h"
#include "ui/codepages.h"
#include "ui/display.h"
#include "ui/params.h"
#include "ui/registry.h"
#include "ui/utils.h"
#include "views/arrayview.h"
#include "views/qelviewit.h"
#include "platform/files/onexit.h"
#include "platform/files/text.h"

namespace dovrel {

namespace {

// Whether the index file a list entry names is the file at path.
bool sameFile(const std::string& entry, const std::string& path) {
    const std::string real = resolvePath(entry);
    struct stat a;
    struct stat b;
    return !real.empty() && ::stat(real.c_str(), &a) == 0 && ::stat(path.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

constexpr size_t kEntryLength = 250;
constexpr int64_t kProgressEveryMs = 100;

void putAt(int row, int col, const std::string& text) {
    SETPOS(row, col);
    DISPOUT(text);
}

// A text entry bound to `value`, edited alone with the cursor shown; true
// unless it was left with Esc.
bool editText(int row, int col, const char* name, std::string& value, const char* picture, int cp = 437) {
    const int shape = SETCURSOR(kCursorNormal);
    GetList list;
    {
        // A key expression is typed in the table's code page (cp).
        ScreenTextCodePage text(cp);
        GETBOUND(list, row, col, name,
                 {[&] { return Value::chr(value); },
                  [&](const Value& v) {
                      if (v.isChar()) value = v.s;
                  }},
                 picture);
    }
    READMODAL(list);
    SETCURSOR(shape);
    return LASTKEY() != kKeyEsc;
}

// The build's progress after the message line's text: at most ten redraws
// a second, the first after a tenth of a second, so a small table shows
// none. Each redraw presents the screen and takes in what the terminal has
// sent, so an Esc typed during the build is waiting when it ends.
class BuildProgress {
public:
    explicit BuildProgress(int column) : column_(column), last_(consoleClock().nowMs()) {
        setOrderProgress([this](uint64_t done, uint64_t total) { step(done, total); });
    }
    ~BuildProgress() { setOrderProgress({}); }
    BuildProgress(const BuildProgress&) = delete;
    BuildProgress& operator=(const BuildProgress&) = delete;

private:
    void step(uint64_t done, uint64_t total) {
        const int64_t now = consoleClock().nowMs();
        if (total == 0 || now - last_ < kProgressEveryMs) return;
        last_ = now;
        const int percent = static_cast<int>(std::min<uint64_t>(100, done * 100 / total));
        if (percent == shown_) return;
        shown_ = percent;
        char text[8];
        std::snprintf(text, sizeof text, " %3d%%", percent);
        ScreenStateGuard state;
        SETCOLOR(MESSAGE_CO());
        putAt(MAXROW(), column_, text);
        presentScreen();
        pollInput();
    }

    int column_;
    int64_t last_;
    int shown_ = -1;
};

// The list with name in it: added by the one-empty-entry rule, or left as
// it is when the name is already there (it was rebuilt in its place).
std::vector<std::string> listWith(const std::vector<std::string>& list, const std::string& name) {
    if (std::find(list.begin(), list.end(), name) != list.end()) return list;
    return indexListAdd(list, name);
}

void refreshView(bool flag = true) {
    if (std::shared_ptr<QelViewit> view = WINOBJ()) view->Refresh = flag;
}

// True when the expression names a memo field of the selected table: a
// key holding a memo's text would have a different length on every
// record. Quoted texts and function names are passed over.
bool namesMemoField(const std::string& expr) {
    const Value structure = DBSTRUCT();
    if (!structure.isArray()) return false;
    auto isMemo = [&](const std::string& name) {
        for (const Value& f : *structure.arr) {
            if (!f.isArray() || f.arr->size() < 2) continue;
            const Value& n = (*f.arr)[0];
            const Value& t = (*f.arr)[1];
            if (n.isChar() && t.isChar() && upperCase(n.s) == name && t.s == "M") return true;
        }
        return false;
    };
    auto word = [](unsigned char c) { return std::isalnum(c) || c == '_'; };
    for (size_t i = 0; i < expr.size();) {
        const unsigned char c = static_cast<unsigned char>(expr[i]);
        if (c == '"' || c == '\'') {
            const size_t close = expr.find(static_cast<char>(c), i + 1);
            i = close == std::string::npos ? expr.size() : close + 1;
        } else if (std::isalpha(c) || c == '_') {
            size_t j = i;
            while (j < expr.size() && word(static_cast<unsigned char>(expr[j]))) ++j;
            size_t k = j;
            while (k < expr.size() && expr[k] == ' ') ++k;
            const bool call = k < expr.size() && expr[k] == '(';
            if (!call && isMemo(upperCase(expr.substr(i, j - i)))) return true;
            i = j;
        } else {
            ++i;
        }
    }
    return false;
}

}  // namespace

bool INDEXCREAT(const std::string& file, const std::string& offered, bool mendable) {
    const int r = MAXROW();
    const int top = r / 2 + 7;
    ColorGuard colour;
    std::string entry = padRight(offered, kEntryLength);
    SETCOLOR(POPUP_COLO());
    WINBOX(top, 3, top + 3, 73, std::nullopt, Frame(4), true, false);
    // The name is cut at the box's inner edge; a long path must not break
    // the frame.
    putAt(top + 1, 5, ("Index Expression for file: " + file).substr(0, 68));
    // The first key typed replaces the offered expression, unless it moves
    // the cursor; a refused expression comes back as typed, to be mended.
    const char* picture = "@KS67";
    bool created = false;
    for (;;) {
        SETCOLOR(POPUP_COLO());
        const bool accepted = editText(top + 2, 5, "v_expr", entry, picture, tableCodePage(SELECT()));
        const std::string expr = trimBlanks(entry);
        SETCOLOR(MESSAGE_CO());
        if (!accepted || expr.empty()) break;
        const std::string type = TYPE(expr);
        if (type.find('U') == std::string::npos && type.find('M') == std::string::npos && !namesMemoField(expr)) {
            const int start = showMessageLine(kCreatingIndex);
            presentScreen();  // seen while the build runs
            BuildProgress progress(start + static_cast<int>(std::string(kCreatingIndex).size()));
            try {
                created = ORDCREATE(file, "", expr, compileBlock("{||" + expr + "}"), false);
            } catch (const Break&) {
                // The error handler has told the user; nothing was created.
                created = false;
            }
            break;
        }
        showMessageLine(kIllegalExpression);
        const int shape = SETCURSOR(kCursorNone);
        INKEY(0);
        SETCURSOR(shape);
        clearMessageLine();
        if (!mendable) break;
        picture = "@S67";
    }
    clearMessageLine();
    SETPOS(r, 0);
    return created;
}

void G_INDEXCRE() {
    const int r = MAXROW();
    const int top = r / 2 + 7;
    ScreenStateGuard state;
    ScreenRegion region(top, 3, top + 4, 79);
    AreaSelection area(CURRENT_WI());

    std::string file = padRight("*.NTX", kEntryLength);
    SETCOLOR(POPUP_COLO());
    WINBOX(top, 3, top + 3, 34, std::nullopt, Frame(4), true, false);
    putAt(top + 1, 4, "Index Create " + std::to_string(nextIndexNumber()));
    putAt(top + 2, 4, "File:");
    if (!editText(top + 2, 10, "i_file", file, "@KS23")) return;
    if (trimBlanks(file).empty()) return;
    const std::string name = indexListName(file);
    if (name.find_first_of("*?") != std::string::npos) {
        // A pattern names no one file to write.
        messageLineNotice(kIndexNameInvalid);
        return;
    }

    std::vector<std::string> list = WININDEXFI();
    const long record = static_cast<long>(RECNO());
    if (INDEXCREAT(name)) {
        list = listWith(list, name);
        WININDEXFI(CURRENT_WI(), list);
        refreshView();
    }
    ATTACHINDE(list);
    DBGOTO(record);
}

void G_INDEXONE() {
    const int r = MAXROW();
    const int top = r / 2 - 4;
    ScreenStateGuard state;
    ScreenRegion screen;
    AreaSelection area(CURRENT_WI());
    SETCOLOR(POPUP_COLO());

    const std::vector<std::string> list = WININDEXFI();
    const long record = static_cast<long>(RECNO());
    int last = 0;
    bool changed = false;
    for (;;) {
        const int k = pickIndexFile(list, "Select index file to recreate", top, last == 0 ? 1 : last,
                                    last == 0 ? 0 : std::min(9, last - 1));
        if (k == 0) break;
        last = k;
        const std::string& name = list[static_cast<size_t>(k - 1)];
        if (trimBlanks(name).empty()) continue;  // the empty list: nothing to recreate
        ScreenRegion form(top + 11, 3, top + 15, 75);
        // The attempt may have closed the orders even when it failed: they
        // are attached again either way.
        if (INDEXCREAT(name, INDEXKEY(k))) changed = true;
        ATTACHINDE(list);
        DBGOTO(record);
    }
    refreshView(changed);
}

void G_REINDEX(const std::string& only) {
    const int r = MAXROW();
    ScreenStateGuard state;
    ScreenRegion screen;
    AreaSelection area(CURRENT_WI());

    const std::vector<std::string> list = WININDEXFI();
    const long record = static_cast<long>(RECNO());
    std::vector<std::string> keys;
    for (size_t i = 0; i < list.size(); ++i) keys.push_back(trimBlanks(INDEXKEY(static_cast<int>(i) + 1)));
    ORDLISTCLE();

    const int top = r / 2 - 1;
    SETCOLOR(POPUP_COLO());
    WINBOX(top, 3, top + 7, 73, std::nullopt, Frame(4), true, false);
    QelViewit view(top + 1, 4, top + 6, 72);
    const int count = static_cast<int>(list.size());
    auto position = [&] { return view.UserSlot.isNum() ? static_cast<int>(view.UserSlot.n) : 0; };
    view.UserSlot = Value::num(1);
    view.DataBlock = [&](bool) {
        const int p = position();
        return padRight(p >= 1 && p <= count ? list[static_cast<size_t>(p - 1)] : std::string(), 69);
    };
    view.WhileBlock = [&] { return position() >= 1 && position() <= count; };
    view.SkipBlock = [&](int n) { return SKIPPER(view, n); };
    view.GoTopBlock = [&] { view.UserSlot = Value::num(1); };
    view.GoBottomBlock = [&] { view.UserSlot = Value::num(std::max(count, 1)); };
    view.StatusBlock = [](std::optional<int>) {};
    view.Activate();

    // Form entries in the standard colour while the rebuild runs, given
    // back on every way out.
    auto intensity = onExit([was = SET(kSetIntensity, false)] { SET(kSetIntensity, was); });
    for (int i = 0; i < count; ++i) {
        const std::string& name = list[static_cast<size_t>(i)];
        if (!trimBlanks(name).empty() && (only.empty() || sameFile(name, only))) {
            clearTypeahead();
            pushKey(kKeyEnter);
            INDEXCREAT(name, keys[static_cast<size_t>(i)], false);
            // An Esc pressed during this build asks now, even while the
            // terminal still holds it back for its delay.
            if (inkeySettled() == kKeyEsc) {
                clearTypeahead();
                bell();
                clearMessageLine();
                ScreenStateGuard question;
                SETCOLOR(MESSAGE_CO());
                putAt(r, 0, kAbortRestQuestion);
                std::string answer = " ";
                GetList form;
                GETBOUND(form, r, static_cast<int>(std::string(kAbortRestQuestion).size()) + 1, "v_abort",
                         {[&] { return Value::chr(answer); },
                          [&](const Value& v) {
                              if (v.isChar()) answer = v.s;
                          }},
                         "!", [&](Get& g) {
                             const std::string typed = g.bufferValue().isChar() ? g.bufferValue().s : " ";
                             return typed == "Y" || typed == "N";
                         });
                SETCURSOR(kCursorNormal);
                READMODAL(form);
                SETCURSOR(kCursorNone);
                const bool stop = LASTKEY() != kKeyEsc && answer == "Y";
                if (stop) break;
                clearMessageLine();
            }
        }
        if (i + 1 < count) view.Down();
    }
    intensity.now();
    ATTACHINDE(list);
    DBGOTO(record);

    bell();
    showMessageLine("Press any key ...");
    QelMouse& mouse = MOUSESYS();
    mouse.ClearButtons();
    mouse.MouseRead();
    clearMessageLine();
    refreshView();
}

}  // namespace dovrel

namespace dovrel {

void registerIndexCommands() {
    registerCommand({.id = kCmdNewIndex,
                     .handler = [] { G_INDEXCRE(); },
                     .routine = "G_INDEXCRE",
                     .dispatch = Dispatch::Greyed});
    registerCommand({.id = kCmdOpenIndex,
                     .handler = [] { G_INDEXOPE(); },
                     .routine = "G_INDEXOPE",
                     .dispatch = Dispatch::Greyed});
    registerCommand({.id = kCmdCloseIndexes,
                     .handler = [] { G_INDEXCLO(); },
                     .routine = "G_INDEXCLO",
                     .dispatch = Dispatch::Greyed});
    registerCommand({.id = kCmdModifyIndexExpr,
                     .handler = [] { G_INDEXONE(); },
                     .routine = "G_INDEXONE",
                     .dispatch = Dispatch::Greyed});
    registerCommand({.id = kCmdIndexOrder,
                     .handler = [] { G_INDEXORD(); },
                     .routine = "G_INDEXORD",
                     .dispatch = Dispatch::Greyed});
    registerCommand(
        {.id = kCmdReindex, .handler = [] { G_REINDEX(); }, .routine = "G_REINDEX", .dispatch = Dispatch::Greyed});
}

}  // namespace dovrel
