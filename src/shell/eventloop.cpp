// Start-up, the event loop, dispatch and shut-down.
//
// Each turn: the current window finishes any pending redraw, the layout
// prompts are set, one key or mouse button is read, the menu bar gets the
// first look, then the mouse hit map, then the key map; the resulting
// command identifier is dispatched. A command abandoned with Break resumes
// here, at the next turn. A command without a registered handler does
// nothing.
#include "shell/eventloop.h"
#include "shell/modules.h"

#include <array>
#include <memory>

#include "desktop/desktop.h"
#include "desktop/wintable.h"
#include "menu/appmenu.h"
#include "menu/qelbar.h"
#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/console/settings.h"
#include "platform/files/error.h"
#include "platform/files/process.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "platform/value/convert.h"
#include "screen/box.h"
#include "screen/qelmouse.h"
#include "ui/display.h"
#include "ui/params.h"
#include "ui/pastenotice.h"
#include "ui/popup.h"
#include "ui/registry.h"
#include "ui/utils.h"
#include "views/qelviewit.h"

namespace dovrel {

namespace {

// A "/CPnnn" switch of the command line, as the Open dialog takes it after
// the table's name (" /CPnnn"); "" without one.
std::string codePageSwitch(const std::string& switches) {
    const std::string up = upperCase(switches);
    const size_t at = up.find("/CP");
    if (at == std::string::npos) return "";
    size_t end = at + 3;
    while (end < up.size() && up[end] >= '0' && up[end] <= '9') ++end;
    return " " + up.substr(at, end - at);
}

}  // namespace

namespace {

std::shared_ptr<QelBar>& barHolder() {
    static std::shared_ptr<QelBar> bar;
    return bar;
}

bool inside(int row, int col, int top, int left, int bottom, int right) {
    return row >= top && row <= bottom && col >= left && col <= right;
}

// The program title on row 0.
constexpr const char* kTitle = "Dovrel  Version 1.0";

}  // namespace

// ---- the menu bar ---------------------------------------------------------

QelBar& MENUSYS() {
    auto& bar = barHolder();
    if (!bar) bar = G_MENU();
    return *bar;
}

void resetMenuSys() { barHolder().reset(); }

void GRAYBAR() {
    QelBar& bar = MENUSYS();
    for (QelPrompt& p : bar.prompts) p.active = false;
    bar.Display();
}

void UNGRAYBAR() {
    QelBar& bar = MENUSYS();
    for (QelPrompt& p : bar.prompts) p.active = true;
    bar.Display();
}

// ---- the memory report ----------------------------------------------------

void MEMREPORT() {
    {
        ScreenStateGuard guard;
        SETCOLOR("W+/R");
        WINBOX(8, 15, 16, 64, std::nullopt, Frame(5), true, false);
        struct Line {
            const char* label;
            int query;
        };
        static const Line kLines[] = {
            {"Garbage Collection..............:", -1}, {"Fixed Head......................:", 101},
            {"Character Space.................:", 0},  {"Largest Block...................:", 1},
            {"................................:", 2},  {"EMS Available to VMM............:", 3},
            {"EMS and Disk Available to VMM...:", 4},
        };
        int row = 9;
        for (const Line& l : kLines) {
            SETPOS(row++, 18);
            DISPOUT(std::string(l.label) + STR(Value::num(static_cast<double>(MEMORY(l.query)))) + "K");
        }
        INKEY(0);
    }
    SHOWBACKGR();
    SHOWDESKTO();
}

// ---- the key map ----------------------------------------------------------

int KEYBOARDEV(std::optional<int> keyIn) {
    const int key = keyIn.value_or(0);
    switch (key) {
        case kKeyTab: return kCmdNextWindow;
        case kKeyShiftTab: return kCmdPrevWindow;
        case kKeyUp: return kCmdUp;
        case kKeyDown: return kCmdDown;
        case kKeyLeft: return kCmdLeft;
        case kKeyRight: return kCmdRight;
        case kKeyCtrlLeft: return kCmdLeft;
        case kKeyCtrlRight: return kCmdRight;
        case kKeyHome: return kCmdHome;
        case kKeyEnd: return kCmdEnd;
        case kKeyCtrlPgUp: return kCmdTop;
        case kKeyCtrlPgDn: return kCmdBottom;
        case kKeyPgUp: return kCmdPageUp;
        case kKeyPgDn: return kCmdPageDown;
        case kKeyCtrlHome: return kCmdPanHome;
        case kKeyCtrlEnd: return kCmdPanEnd;
        case kKeyIns: return kCmdInsertKey;
        case kKeyDel: return kCmdQuickDelete;
        case kKeyAltF2: return kCmdSummary;
        default: break;
    }
    if (key >= kKeyAltDigit(1) && key <= kKeyAltDigit(9)) return key;
    if (key > 0 && key < 256) {
        switch (key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key) {
            case 'F': return kCmdOpenTable;
            case 'I': return kCmdOpenIndex;
            case 'A': return kCmdAddRecord;
            case 'D': return kCmdDelete;
            case 'R': return kCmdReplace;
            case 'P': return kCmdPack;
            case 'Z': return kCmdZap;
            case 'G': return kCmdGoto;
            case 'L': return kCmdLocate;
            case 'S': return kCmdSeek;
            default: break;
        }
    }
    if (key == kKeyAltF1) {
        MEMREPORT();
        return kKeyAltF1;
    }
    return 0;
}

// ---- the mouse hit map ----------------------------------------------------

int MOUSEEVENT() {
    QelMouse& mouse = MOUSESYS();
    const int button = mouse.Button(), row = mouse.Row(), col = mouse.Column();
    if (button == 2) return 0;
    if (!WINDOW_ACT()) return 0;
    std::shared_ptr<QelViewit> view = WINOBJ();
    if (!view) return 0;
    const int top = view->TopRow, left = view->LeftColumn, bottom = view->BottomRow, right = view->RightColumn;

    if (row == top - 3 && col >= right - 5 && col <= right - 3) return kCmdUp;
    if (row == top - 3 && col >= right - 2 && col <= right) return kCmdDown;
    if (row == top - 1 && col >= left && col <= left + 1) return kCmdLeft;
    if (row == top - 1 && col >= right - 1 && col <= right) return kCmdRight;
    if (row == top - 4 && col >= left - 1 && col <= right + 1) return kCmdMoveResize;
    if (row == bottom + 1 && (col == left - 1 || col == right + 1)) return kCmdMoveResize;
    if (inside(row, col, top - 4, left - 1, bottom + 1, right + 1) && button == 3) return kCmdZoom;
    if (inside(row, col, top, left, bottom, right) && button == 1) {
        if (view->CurrentRow > row)
            view->Up(view->CurrentRow - row);
        else
            view->Down(row - view->CurrentRow);
        return 0;
    }

    // Window search: from the top of the stack down, the first window with a
    // table whose frame holds the click becomes current.
    const std::vector<int> stack = WIN_STACK();
    int steps = 0;
    for (auto it = stack.rbegin(); it != stack.rend() && steps < kWindowSlots; ++it, ++steps) {
        const int w = *it;
        if (w < 1 || w > kWindowSlots || ALIAS(w).empty()) continue;
        std::shared_ptr<QelViewit> v = WINOBJ(w);
        if (!v) continue;
        FrameRect f = frameOfView(*v);
        if (!inside(row, col, f.top, f.left, f.bottom, f.right)) continue;
        if (w != CURRENT_WI()) {
            DEHIGHLIGH();
            HIGHLIGHTW(w);
        }
        break;
    }
    return 0;
}

// ---- dispatch -------------------------------------------------------------

namespace {

// Commands of the second group that run greyed: each is its module's
// registered handler.
bool greyedInGroupB(int id) {
    // clang-format off
    switch (id) {
        case kCmdDisplayStructure: case kCmdPrintStructure: case kCmdPrintFile:
        case kCmdNewIndex: case kCmdOpenIndex: case kCmdIndexOrder: case kCmdCloseIndexes:
        case kCmdReindex: case kCmdModifyIndexExpr: case kCmdInsertKey: case kCmdDuplicate:
        case kCmdQuickDelete: case kCmdDelete: case kCmdSummary: case kCmdInsertBlank:
        case kCmdChangeRecord: case kCmdAddRecord: case kCmdReplace: case kCmdPack:
        case kCmdZap: case kCmdGoto: case kCmdLocate: case kCmdSeek:
            return true;
        default:
            return false;
    }
    // clang-format on
}

// Commands of the second group that run as they are.
bool plainInGroupB(int id) {
    // clang-format off
    switch (id) {
        case kCmdCloseTable: case kCmdNextWindow: case kCmdPrevWindow: case kCmdZoom:
        case kCmdMoveResize: case kCmdVertical: case kCmdHorizontal:
            return true;
        default:
            return false;
    }
    // clang-format on
}

// The panning commands exist only in the horizontal layout; the table
// window's module registers them (they act on its view).
bool horizontalOnly(int id) { return id == kCmdLeft || id == kCmdRight || id == kCmdPanHome || id == kCmdPanEnd; }

// The routine that carries out a command, as the routine stack names it
// (the "Called from" lines after Quit); "" for the movement commands.
const char* routineOf(int id) {
    switch (id) {
        case kCmdDisplayStructure: return "G_DISPSTRU";
        case kCmdAbout: return "G_ABOUT";
        case kCmdOpenTable: return "G_DATAOPEN";
        case kCmdCloseTable: return "G_DATACLOS";
        case kCmdNewIndex: return "G_INDEXCRE";
        case kCmdOpenIndex: return "G_INDEXOPE";
        case kCmdCloseIndexes: return "G_INDEXCLO";
        case kCmdModifyIndexExpr: return "G_INDEXONE";
        case kCmdIndexOrder: return "G_INDEXORD";
        case kCmdReindex: return "G_REINDEX";
        case kCmdFieldList: return "G_VIEWCREA";
        case kCmdSummary: return "G_SUMMARY";
        case kCmdPrintFile: return "G_PRINTFIL";
        case kCmdPrintStructure: return "G_PRINTSTR";
        case kCmdChangeRecord: return "G_EDITREC";
        case kCmdAddRecord: return "G_ADD";
        case kCmdDuplicate: return "G_DUPLICAT";
        case kCmdInsertBlank:
        case kCmdInsertKey: return "G_INSERT";
        case kCmdDelete: return "G_DELETE";
        case kCmdReplace: return "G_REPLACE";
        case kCmdPack: return "G_PACK";
        case kCmdZap: return "G_ZAP";
        case kCmdGoto: return "G_GOTO";
        case kCmdLocate: return "G_LOCATE";
        case kCmdSeek: return "G_SEEK";
        case kCmdNextWindow: return "WINNEXT";
        case kCmdPrevWindow: return "WINPREV";
        case kCmdMoveResize: return "WINRESIZE";
        case kCmdZoom: return "WINZOOM";
        case kCmdVertical: return "G_RECORD";
        case kCmdHorizontal: return "G_BROWSE";
        case kCmdHelp:
        case kCmdKeyHelp:
        case kCmdViewText: return "G_FVIEW";
        case kCmdQuickDelete: return "G_QUICKDEL";
        default: return "";
    }
}

void hidePointer() { MOUSESYS().Hide(); }
void showPointer() { MOUSESYS().Show(); }

// An index that a move found badly out of step with its table (another
// program changed the table while the index was closed) is told once per
// order, after the move and its redraw: its order may lack records, and
// every move over the entries it kept for them is slow.
void outOfStepNotice(QelMouse& mouse) {
    for (const std::string& path : takeOutOfStep()) {
        mouse.Hide();
        QELPOPUP("\\n" + FILEBASE(path, "") + " is out of step with its table:\\n" +
                     "records may be missing from its order.\\n" +
                     "Index > Recreate all index files mends it.\\n" + "Press any key to continue...\\n",
                 POPUP_COLO(), 5);
        mouse.Show();
    }
}

}  // namespace

void EVENTPROCE(std::optional<int> idIn) {
    const int id = idIn.value_or(0);
    ProcGuard routine("EVENTPROCE");
    std::optional<ProcGuard> command;
    if (*routineOf(id)) command.emplace(routineOf(id));
    std::shared_ptr<QelViewit> view = WINOBJ();
    hidePointer();

    // Group A: whether or not a window is active.
    switch (id) {
        case kCmdAbout:
        case kCmdKeyHelp:
        case kCmdHelp:
        case kCmdViewText: withGreyedBar([&] { runCommand(id); }); break;
        case kCmdOpenTable:
            DEHIGHLIGH();
            withGreyedBar([&] { runCommand(id); });
            runOpenWindow();
            break;
        default: break;
    }
    if (!WINDOW_ACT()) {
        hidePointer();
        return;
    }

    // Group B: only with an active window.
    if (greyedInGroupB(id)) {
        withGreyedBar([&] { runCommand(id); });
    } else if (plainInGroupB(id)) {
        runCommand(id);
    } else if (id == kCmdFieldList) {
        withGreyedBar([&] { runCommand(id); });
        runOpenWindow();
    } else if (horizontalOnly(id)) {
        if (view && isHorizontalLayout(*view)) runCommand(id);
    } else if (id >= kCmdGotoWindow(1) && id <= kCmdGotoWindow(9)) {
        GOTOWIN(id - kCmdGotoWindow(1) + 1);
    } else if (view) {
        // One key's movement and redraw see the table as it was when the key
        // was taken: its record count is read once, not at every end met.
        MoveSnapshot snapshot;
        switch (id) {
            case kCmdUp: view->Up(); break;
            case kCmdDown: view->Down(); break;
            case kCmdHome: view->Home(); break;
            case kCmdEnd: view->End(); break;
            case kCmdTop: view->GoTop(); break;
            case kCmdBottom: view->GoBottom(); break;
            case kCmdPageUp: view->PageUp(); break;
            case kCmdPageDown: view->PageDown(); break;
            default: break;
        }
    }
    showPointer();
    WINDOW_ACT(!ALIAS().empty());
}

// ---- the program ----------------------------------------------------------

void startupColours(const std::string& switches) {
    COLORSETUP(switches);
    if (wantsMonochrome(switches))
        for (int n = 1; n <= kWindowSlots; ++n) WINCOLOR(n, "W/N,N/W,,,W/N");
    if (std::optional<std::string> palette = barPaletteFor(switches)) BAR_COLOR(*palette);
}

void MAIN(const std::vector<std::string>& words) {
    ProcGuard routine("MAIN");
    // A fresh run: module state as at program start.
    resetProgramState();
    if (!anyCommandRegistered()) registerAllCommands();

    // Blink off (kept for shut-down), menu wrap on, scoreboard off, no
    // break key.
    const bool oldBlink = SETBLINK(false);
    SET(kSetWrap, true);
    SET(kSetScoreboard, false);
    SETCANCEL(false);
    // Text pasted outside an entry is dropped with a word on the message line.
    installPasteNotice();

    // Parameter slots and the configuration file.
    std::array<std::optional<std::string>, 5> args;
    for (size_t i = 0; i < args.size() && i < words.size(); ++i) args[i] = words[i];
    const std::string use = GETENV("USE");
    if (!use.empty()) args[4] = "@" + use;
    for (const auto& a : args) PARAMPLACE(a);
    if (upperCase(*DOSPARAMLI(kSlotConfig)).find(".INI") != std::string::npos) CONFIG();

    // Display mode and palettes.
    SAVEMODE(DISPLAYMOD());
    const std::string switches = *DOSPARAMLI(kSlotSwitches);
    if (!switches.empty()) DISPLAYMOD(switches);
    startupColours(switches);

    // Cursor off, prompt messages on the message line, clear screen.
    SETCURSOR(kCursorNone);
    MESSAGESET();
    SCROLL();
    SETPOS(0, 0);

    // The title line: date, title, clock.
    SETCOLOR(TITLE_COLO());
    SCROLL(0, 0, 0, MAXCOL());
    SETPOS(0, 0);
    QELMESG(kTitle, 0, "center");
    SETPOS(0, 1);
    DISPOUT(CDATE());
    DEVPOS(0, MAXCOL() - 7);
    CLOCK("on");

    // "Initializing...", the bar, the message line, the desktop.
    QELMESG("Initializing...", 12, 0, "B/W");
    SETCOLOR(BAR_COLOR());
    QelBar& bar = MENUSYS();
    SCROLL(MAXROW(), 0, MAXROW(), MAXCOL());
    SETPOS(MAXROW(), 0);
    SETCOLOR("");
    SHOWBACKGR();
    bar.Display();

    // The mouse.
    QelMouse& mouse = MOUSESYS();
    mouse.Activate();
    mouse.Hide();

    // Start-up keystrokes for a table and an index, or the File menu
    // pulled down on the first turn.
    std::string keys;
    const std::string table = *DOSPARAMLI(kSlotTable), index = *DOSPARAMLI(kSlotIndex);
    if (!table.empty()) keys += "F1" + table + codePageSwitch(*DOSPARAMLI(kSlotSwitches)) + "\r";
    if (!index.empty()) keys += "I" + index + "\r";
    bool firstTurn = false;
    if (keys.empty()) {
        bar.menusActive = true;
        bar.BarChoice(2, false);
        bar.MenuChoice(1, false);
        firstTurn = true;
    } else {
        KEYBOARD(keys);
    }

    // The event loop.
    int last = 0;
    try {
        while (last != kCmdExit) {
            int id = 0;
            try {
                if (WINDOW_ACT()) {
                    mouse.Hide();
                    if (std::shared_ptr<QelViewit> v = WINOBJ()) {
                        MoveSnapshot snapshot;  // one redraw, one look at the table's count
                        v->Stabilize();
                    }
                    mouse.Show();
                }
                outOfStepNotice(mouse);
                if (std::shared_ptr<QelViewit> v = WINOBJ()) {
                    const bool horizontal = isHorizontalLayout(*v);
                    bar.PromptActive(kPromptVertical, horizontal);
                    bar.PromptActive(kPromptHorizontal, !horizontal);
                }
                std::optional<int> pending;
                if (firstTurn) {
                    firstTurn = false;
                } else {
                    mouse.MouseRead();
                    pending = mouse.Ascii();
                }
                bool chosen = false;
                if (!pending || *pending != 0) {
                    const int prompt = bar.Activate(pending);
                    if (prompt != 0) {
                        id = MENUEVENT(prompt);
                        pending = prompt;
                        chosen = true;
                    }
                } else {
                    const int prompt = bar.Activate();
                    pending = prompt;
                    if (prompt != 0) {
                        id = MENUEVENT(prompt);
                        chosen = true;
                    }
                }
                if (id == 0 && !chosen && mouse.Button() != 0) id = MOUSEEVENT();
                // A prompt the bar chose is never also read as a key.
                if (id == 0 && !chosen) id = KEYBOARDEV(pending);
                last = id;
                if (id != kCmdExit) EVENTPROCE(id);
            } catch (const Break&) {
                // The command was abandoned; its guards have given back the
                // screen regions and colours. The loop goes on.
                last = 0;
            }
        }
    } catch (const ScriptEnded&) {
        // The test back end's input is used up: shut down as on Exit.
    }

    // Shut-down.
    CLOCK("off");
    mouse.Hide();
    bar.Hide();
    SETBLINK(oldBlink);
    RESETDISPL(SAVEMODE());
    SETCOLOR("");
    SCROLL(1, 0, MAXROW(), MAXCOL());
    SETPOS(MAXROW() / 2 - 1, 0);
    QOUT("");
    SETCURSOR(kCursorNormal);
}

}  // namespace dovrel
