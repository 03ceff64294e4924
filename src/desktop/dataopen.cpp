// The Open dialog, the building of a window's browse and the Close command.
//
// Geometry of the dialog, r being the last screen row: a box over rows r-5
// to r-2 from column 3, the window number on row r-4 and the file entry on
// row r-3; the strip from row r-5, column 3 to row r, column 79 (box,
// shadow, entry and message line) is saved and put back.
#include "desktop/dataopen.h"

#include <algorithm>
#include <set>
#include <vector>

#include "desktop/desktop.h"
#include "desktop/wintable.h"
#include "locking/locking.h"
#include "platform/console/codepage.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/getsys/getsys.h"
#include "platform/table/selectedarea.h"
#include "platform/table/tablepath.h"
#include "platform/table/workarea.h"
#include "screen/box.h"
#include "screen/qelmouse.h"
#include "ui/codepages.h"
#include "ui/display.h"
#include "ui/params.h"
#include "ui/popup.h"
#include "ui/utils.h"
#include "views/dirpick.h"
#include "views/dviewdbf.h"

namespace dovrel {

namespace {

// The file entry shows 25 columns from column 10, so the box reaches column
// 35 to hold it. It holds names of up to 250 characters, so that a table
// named with its directories (as the start-up types it) is never cut short.
constexpr int kBoxLeft = 3;
constexpr int kBoxRight = 35;
constexpr int kFileEntryCol = 10;
constexpr size_t kFileEntryLength = 250;
const std::string kDefaultFileText = std::string("*.DBF") + std::string(kFileEntryLength - 5, ' ');

int defaultSlot() {
    for (int n = 1; n <= kWindowSlots; ++n)
        if (ALIAS(n).empty()) return n;
    return CURRENT_WI();
}

bool hasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

std::vector<ViewField> viewStructureOf(const WorkArea& area) {
    std::vector<ViewField> out;
    for (const FieldSpec& f : area.structure()) out.push_back({f.name, f.type, f.len, f.dec});
    return out;
}

// The notice for a table already open: a solid box over the middle of the
// screen until a click or key.
void alreadyOpenNotice() {
    ScreenStateGuard state;
    SETCOLOR("W+/R");
    WINBOX(9, 19, 15, 62, std::nullopt, Frame(5), true, false);
    SETPOS(11, 22);
    DISPOUT(kAlreadyOpen);
    SETPOS(13, 24);
    DISPOUT(kClickOrKey);
    waitClickOrKey();
}

// The mounts whose risky options the user has been told of in this run.
std::set<dev_t> g_mountsTold;

// Text broken at blanks into lines of at most `room` characters.
std::vector<std::string> wrapWords(const std::string& text, size_t room) {
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        if (!line.empty() && line.size() + 1 + word.size() > room) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// What the user must know of a table that opened: that it is read-only
// and why, that its memo file is missing, that its header's record count
// disagrees with the file, and (once a run for each mount) that the
// network file system it lies on is mounted with an option that can defeat
// locking. Told once, when the table is opened.
void openNotice(WorkArea& area) {
    const size_t room = static_cast<size_t>(std::max(10, MAXCOL() - 14));
    std::vector<std::string> lines;
    for (const std::string& note : area.openNotes()) lines.push_back(note);
    if (area.readOnly()) lines.push_back(std::string(kOpenedReadOnly) + area.readOnlyWhy());
    const MountFacts& mount = area.mount();
    if (!mount.riskyOption.empty() && g_mountsTold.insert(mount.device).second) {
        const std::string said = std::string("It lies on an ") + fileSystemName(mount.kind) +
                                 " share mounted with " + mount.riskyOption + ": " + mount.risk + ".";
        for (std::string& l : wrapWords(said, room)) lines.push_back(std::move(l));
    }
    if (lines.empty()) return;
    std::string text = "\\n" + FILEBASE(area.path(), "") + ":";
    for (std::string& l : lines) {
        if (l.size() > room) l = l.substr(0, room - 3) + "...";
        text += "\\n" + l;
    }
    text += "\\nPress any key to continue...\\n";
    QELPOPUP(text, POPUP_COLO(), 5);
}

}  // namespace

void resetMountNotices() { g_mountsTold.clear(); }

void waitClickOrKey() {
    QelMouse& mouse = MOUSESYS();
    mouse.ClearButtons();
    // MouseRead shows the pointer, waits (without spinning) until a key is
    // taken or a button is down, and hides the pointer again.
    mouse.MouseRead();
}

void G_DATAOPEN() {
    const int r = MAXROW();
    ScreenStateGuard state;  // colour, cursor position and shape
    // The whole screen is put back only after the notice over its middle.
    const std::string wholeScreen = SAVESCREEN(0, 0, MAXROW(), MAXCOL());
    ScreenRegion strip(r - 5, kBoxLeft, r, 79);

    int slot = defaultSlot();
    std::string file = kDefaultFileText;
    bool escaped = false;
    {
        ScreenStateGuard form;
        SETCOLOR(POPUP_COLO());
        WINBOX(r - 5, kBoxLeft, r - 2, kBoxRight, std::nullopt, Frame(4), true, false);
        GetList list;
        SETPOS(r - 4, 4);
        DISPOUT(kOpenWindowLabel);
        // A name typed at once (F, then the name) goes past the window
        // number, which keeps its default, into the file entry.
        GETBOUND(list, r - 4, 4 + static_cast<int>(std::string(kOpenWindowLabel).size()) + 1, "nWindow",
                 {[&] { return Value::num(slot, 1); },
                  [&](const Value& v) { slot = v.isNum() ? static_cast<int>(v.n) : 0; }},
                 "#")
            .passRefused = true;
        SETPOS(r - 3, 4);
        DISPOUT(kOpenFileLabel);
        GETBOUND(list, r - 3, kFileEntryCol, "cFile",
                 {[&] { return Value::chr(file); }, [&](const Value& v) { file = v.isChar() ? v.s : file; }},
                 "@KS25");
        SETCURSOR(kCursorNormal);
        READMODAL(list);
        escaped = LASTKEY() == kKeyEsc;
    }
    if (escaped || slot < 1 || slot > kWindowSlots) return;

    // "/CPnnn" after the name chooses the code page of the table's text.
    const CodePageWord cpWord = splitCodePageWord(trimBlanks(file));
    if (cpWord.cp < 0) {
        QELMESG("Unknown code page; known: " + knownCodePagesText(), MAXROW(), "center");
        waitClickOrKey();
        return;
    }
    // A pattern opens the picker until a file (or Esc) comes back. The
    // entry's trailing blanks are no part of the pattern.
    file = trimBlanks(cpWord.rest);
    while (hasWildcard(file)) {
        ScreenStateGuard picker;
        SETCOLOR(POPUP_COLO());
        file = trimBlanks(DIRPICK(file, std::nullopt, 44));
    }
    file = trimBlanks(file);

    // Keys typed ahead (the start-up's index keystrokes among them) wait
    // while the table is opened: no notice or question of the open takes
    // them for its answer. They go on once the table is open, and are
    // dropped when it is not (an index without its table means nothing).
    const std::vector<int> typedAhead = takeTypeahead();

    // A table open under the alias the name stands for.
    const size_t dot = file.rfind('.');
    const std::string alias = dot == std::string::npos ? file : file.substr(0, dot);
    if (!alias.empty() && SELECT(alias) != 0) {
        alreadyOpenNotice();
        RESTSCREEN(0, 0, MAXROW(), MAXCOL(), wholeScreen);
        return;
    }

    if (file.empty() || tablepath::findTable(file).empty()) {
        // After Esc in the picker nothing is said.
        if (LASTKEY() != kKeyEsc) {
            QELMESG(tablepath::namesDirectory(file) ? kIsDirectory : kFileNotFound, MAXROW(), "center");
            waitClickOrKey();
        }
        return;
    }

    const bool replaced = !ALIAS(slot).empty();
    DBSELECTAR(slot);
    DBCLOSEARE();
    clearWindowSlot(slot);
    DBSELECTAR(slot);
    if (FFSHARE(file)) {
        WorkArea* area = workArea(slot);
        if (area) chooseCodePage(area->path(), cpWord.cp);
        const std::vector<ViewField> fields = area ? viewStructureOf(*area) : std::vector<ViewField>{};
        WINFILENAM(slot, upperCase(file));
        setShownFields(slot, fields);
        WINDOW_ACT(true);
        CURRENT_WI(slot);
        if (area) openNotice(*area);
        putBackTypeahead(typedAhead);
        return;
    }
    if (replaced) {
        // The slot's old table is closed and the new one did not open: the
        // desktop is rebuilt without that window, as after a close, so no
        // stale frame stays on the screen and another window becomes current.
        strip.keep();
        SHOWBACKGR();
        OPENDESKTO();
        bool anyOpen = false;
        for (int n = 1; n <= kWindowSlots; ++n) anyOpen = anyOpen || !ALIAS(n).empty();
        WINDOW_ACT(anyOpen);
    }
}

std::shared_ptr<dViewDBF> OPENWINDOW(std::optional<int> nIn) {
    std::shared_ptr<QelViewit> old = WINOBJ();
    const int n = nIn.value_or(CURRENT_WI());
    if (n < 1 || n > kWindowSlots || ALIAS(n).empty()) return nullptr;

    // The geometry the current window's last view had, zoomed or not, is
    // that window's normal frame from now on.
    if (old) {
        const int c = CURRENT_WI();
        WINTOP(c, old->TopRow - 4);
        WINLEFT(c, old->LeftColumn - 1);
        WINBOTTOM(c, old->BottomRow + 1);
        WINRIGHT(c, old->RightColumn + 1);
    }

    WINSTACKUP(n);
    CURRENT_WI(n);
    DBSELECTAR(n);
    SETCOLOR(WINCOLOR());  // left set: the window's colour is the current one

    auto view = std::make_shared<dViewDBF>(WINTOP(n) + 4, WINLEFT(n) + 1, WINBOTTOM(n) - 1, WINRIGHT(n) - 1);
    view->Head = "\xCD";
    view->HeadSep = "\xD1";
    view->ColSep = "\xB3";
    // A read-only table says so in its title, in either layout.
    auto title = blockOf([n] {
        WorkArea* a = workArea(n);
        return Value::chr(FILEBASE(WINFILENAM(n), ".DBF") + (a && a->readOnly() ? kReadOnlyTitle : ""));
    });
    view->UserSlot = Value::array({Value::blockOf(title), Value(), Value()});

    std::vector<FieldSpec> shown;
    for (const ViewField& f : shownFields(n)) shown.push_back({f.name, f.type, f.len, f.dec});
    if (!shown.empty()) {
        view->Structure = shown;
        view->Headings.clear();
        for (const FieldSpec& f : shown) view->Headings.push_back(f.name);
    }

    WINDOWFRAM(*view);
    WINOBJ(n, view);
    view->Activate();
    return view;
}

void G_DATACLOS() {
    DBSELECTAR(CURRENT_WI());
    DBCLOSEARE();
    clearWindowSlot(CURRENT_WI());
    SHOWBACKGR();
    OPENDESKTO();
}

}  // namespace dovrel
