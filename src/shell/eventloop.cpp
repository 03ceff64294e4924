// Start-up, the event loop, dispatch and shut-down.
//
// Each turn: the current window finishes any pending redraw, the layout
// prompts are set, one key or mouse button is read, the menu bar gets the
// first look, then the mouse hit map, then the key map; the resulting
// command identifier is dispatched as its record in the command registry
// says (ui/registry.h). A command abandoned with Break resumes here, at the
// next turn. An identifier without a record does nothing; one that needs a
// table window while none is active says so on the message line.
#include "shell/eventloop.h"
#include "shell/modules.h"

#include <array>
#include <memory>

#include "commands/index_build.h"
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
#include "platform/table/worktick.h"
#include "platform/value/convert.h"
#include "platform/value/valueset.h"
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

namespace {

// The main loop's own keys, each with the command it gives. A letter is
// written in upper case and stands for both cases.
std::vector<KeyBinding> builtInKeys() {
    std::vector<KeyBinding> keys = {
        {kKeyTab, kCmdNextWindow},
        {kKeyShiftTab, kCmdPrevWindow},
        {kKeyUp, kCmdUp},
        {kKeyDown, kCmdDown},
        {kKeyLeft, kCmdLeft},
        {kKeyRight, kCmdRight},
        {kKeyCtrlLeft, kCmdLeft},
        {kKeyCtrlRight, kCmdRight},
        {kKeyHome, kCmdHome},
        {kKeyEnd, kCmdEnd},
        {kKeyCtrlPgUp, kCmdTop},
        {kKeyCtrlPgDn, kCmdBottom},
        {kKeyPgUp, kCmdPageUp},
        {kKeyPgDn, kCmdPageDown},
        {kKeyCtrlHome, kCmdPanHome},
        {kKeyCtrlEnd, kCmdPanEnd},
        {kKeyIns, kCmdInsertKey},
        {kKeyDel, kCmdQuickDelete},
        {kKeyAltF2, kCmdSummary},
        {kKeyF1, kCmdHelp},
        {'F', kCmdOpenTable},
        {'I', kCmdOpenIndex},
        {'A', kCmdAddRecord},
        {'D', kCmdDelete},
        {'R', kCmdReplace},
        {'P', kCmdPack},
        {'Z', kCmdZap},
        {'G', kCmdGoto},
        {'L', kCmdLocate},
        {'S', kCmdSeek},
    };
    for (int n = 1; n <= kWindowSlots; ++n) keys.push_back({kKeyAltDigit(n), kCmdGotoWindow(n)});
    return keys;
}

std::vector<KeyBinding>& bindings() {
    static std::vector<KeyBinding> keys = builtInKeys();
    return keys;
}

// A lower-case letter is looked up as its capital.
int keyAsBound(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

}  // namespace

const std::vector<KeyBinding>& keyBindings() { return bindings(); }

void bindKey(int key, int command) {
    key = keyAsBound(key);
    for (KeyBinding& b : bindings())
        if (b.key == key) {
            b.command = command;
            return;
        }
    bindings().push_back({key, command});
}

void resetKeyBindings() { bindings() = builtInKeys(); }

int KEYBOARDEV(std::optional<int> keyIn) {
    const int key = keyIn.value_or(0);
    if (key == kKeyAltF1) {
        MEMREPORT();
        return kKeyAltF1;
    }
    const int bound = keyAsBound(key);
    for (const KeyBinding& b : bindings())
        if (b.key == bound) return b.command;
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

void hidePointer() { MOUSESYS().Hide(); }
void showPointer() { MOUSESYS().Show(); }

// Runs a command's handler as its record says: with the bar greyed for the
// modal ones, and OPENWINDOW after it, with the bar back, where it asks.
void carryOut(const Command& c) {
    if (c.dispatch == Dispatch::Always || c.dispatch == Dispatch::Greyed)
        withGreyedBar([&] { c.handler(); });
    else
        c.handler();
    if (c.opensWindow) runOpenWindow();
}

// An index found out of step with its table (another program changed the
// table while the index was closed, or the index belongs to another table),
// by the look an open takes or by a move that passed over many of its
// stale entries, is told once per order, after the command and its redraw:
// its order may lack records or hold the wrong ones. In its own window the
// notice offers to recreate it at once.
void outOfStepNotice(QelMouse& mouse) {
    for (const OutOfStep& found : takeOutOfStep()) {
        mouse.Hide();
        std::string text = "\\n" + FILEBASE(found.path, "") + " is out of step with its table:\\n";
        // The finding's clauses one a line.
        std::string why = found.why + ".";
        for (size_t at; (at = why.find(": ")) != std::string::npos;) {
            text += why.substr(0, at + 1) + "\\n";
            why.erase(0, at + 2);
        }
        text += why + "\\n";
        const bool here = found.area == CURRENT_WI() && WINOBJ() != nullptr;
        if (!here) {
            QELPOPUP(text + "Index > Recreate all index files mends it.\\nPress any key to continue...\\n",
                     POPUP_COLO(), 5);
            mouse.Show();
            continue;
        }
        int answer = 0;
        QELPOPUP(text + "Recreate it now (Y/N)?\\n", POPUP_COLO(), 5, [&answer] {
            for (;;) {
                const int c = INKEY(0);
                if (c == 'Y' || c == 'y' || c == 'N' || c == 'n' || c == kKeyEsc) return answer = c;
            }
        });
        mouse.Show();
        if (answer == 'Y' || answer == 'y') G_REINDEX(found.path);
    }
}

}  // namespace

void EVENTPROCE(std::optional<int> idIn) {
    const int id = idIn.value_or(0);
    ProcGuard routine("EVENTPROCE");
    // A copy: the handler may register its command anew while it runs.
    const Command* found = findCommand(id);
    const std::optional<Command> c = found ? std::optional<Command>(*found) : std::nullopt;
    std::optional<ProcGuard> command;
    if (c && *c->routine) command.emplace(c->routine);
    std::shared_ptr<QelViewit> view = WINOBJ();
    hidePointer();

    if (c && c->dispatch == Dispatch::Always) carryOut(*c);
    if (!WINDOW_ACT()) {
        if (c && c->dispatch != Dispatch::Always) showPassingNotice(kMsgNoTable);
        hidePointer();
        return;
    }
    // The other commands only with an active window.
    if (c) {
        switch (c->dispatch) {
            case Dispatch::Greyed:
            case Dispatch::Plain: carryOut(*c); break;
            case Dispatch::HorizontalOnly:
                if (view && isHorizontalLayout(*view)) carryOut(*c);
                break;
            case Dispatch::Always: break;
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
    // While the table engine works (an index build, the rebuilds of Pack
    // and Insert) a resized terminal is repainted at once.
    setTableWorkTicker([] { presentIfResized(); });

    // Parameter slots and the configuration file.
    std::array<std::optional<std::string>, 5> args;
    for (size_t i = 0; i < args.size() && i < words.size(); ++i) args[i] = words[i];
    const std::string use = GETENV("USE");
    if (!use.empty()) args[4] = "@" + use;
    for (const auto& a : args) PARAMPLACE(a);
    // Two-digit years near today's, unless the configuration says EPOCH:.
    SETEPOCH(programEpoch());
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
