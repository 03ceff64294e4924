// The window commands' records in the command registry: open and close a
// table window, cycle, zoom, move and resize, go to window n, move through
// the current window's view and pan the horizontal browse. The main loop
// dispatches them as their records say; each acts on the current window.
#include "desktop/wincommands.h"

#include <memory>

#include "desktop/dataopen.h"
#include "desktop/desktop.h"
#include "desktop/winnav.h"
#include "desktop/wintable.h"
#include "menu/appmenu.h"
#include "platform/table/movesnapshot.h"
#include "ui/registry.h"
#include "views/dviewdbf.h"
#include "views/qelviewit.h"

namespace dovrel {

namespace {

// Runs a panning method on the current window's browse; nothing in the
// vertical record layout, whose view is not a table browse.
template <class Method>
void onBrowse(Method method) {
    if (auto* v = dynamic_cast<dViewDBF*>(WINOBJ().get())) (v->*method)();
}

// Runs one movement on the current window's view. One key's movement and
// redraw see the table as it was when the key was taken: its record count
// is read once, not at every end met.
template <class Move>
void onView(Move move) {
    if (std::shared_ptr<QelViewit> v = WINOBJ()) {
        MoveSnapshot snapshot;
        move(*v);
    }
}

}  // namespace

void registerWindowCommands() {
    // The current window loses its highlight while the Open dialog asks.
    registerCommand({.id = kCmdOpenTable,
                     .handler =
                         [] {
                             DEHIGHLIGH();
                             G_DATAOPEN();
                         },
                     .routine = "G_DATAOPEN",
                     .dispatch = Dispatch::Always,
                     .opensWindow = true});
    registerOpenWindow([] { OPENWINDOW(); });
    registerCommand({.id = kCmdCloseTable,
                     .handler = [] { G_DATACLOS(); },
                     .routine = "G_DATACLOS",
                     .dispatch = Dispatch::Plain});
    registerCommand(
        {.id = kCmdNextWindow, .handler = [] { WINNEXT(); }, .routine = "WINNEXT", .dispatch = Dispatch::Plain});
    registerCommand(
        {.id = kCmdPrevWindow, .handler = [] { WINPREV(); }, .routine = "WINPREV", .dispatch = Dispatch::Plain});
    registerCommand(
        {.id = kCmdZoom, .handler = [] { WINZOOM(); }, .routine = "WINZOOM", .dispatch = Dispatch::Plain});
    registerCommand({.id = kCmdMoveResize,
                     .handler = [] { WINRESIZE(); },
                     .routine = "WINRESIZE",
                     .dispatch = Dispatch::Plain});
    registerCommand({.id = kCmdLeft,
                     .handler = [] { onBrowse(&dViewDBF::Left); },
                     .routine = "",
                     .dispatch = Dispatch::HorizontalOnly});
    registerCommand({.id = kCmdRight,
                     .handler = [] { onBrowse(&dViewDBF::Right); },
                     .routine = "",
                     .dispatch = Dispatch::HorizontalOnly});
    registerCommand({.id = kCmdPanHome,
                     .handler = [] { onBrowse(&dViewDBF::PanHome); },
                     .routine = "",
                     .dispatch = Dispatch::HorizontalOnly});
    registerCommand({.id = kCmdPanEnd,
                     .handler = [] { onBrowse(&dViewDBF::PanEnd); },
                     .routine = "",
                     .dispatch = Dispatch::HorizontalOnly});
    registerCommand({.id = kCmdUp,
                     .handler = [] { onView([](QelViewit& v) { v.Up(); }); },
                     .routine = "",
                     .dispatch = Dispatch::Plain});
    registerCommand({.id = kCmdDown,
                     .handler = [] { onView([](QelViewit& v) { v.Down(); }); },
                     .routine = "",
                     .dispatch = Dispatch::Plain});
    registerCommand({.id = kCmdHome,
                     .handler = [] { onView([](QelViewit& v) { v.Home(); }); },
                     .routine = "",
                     .dispatch = Dispatch::Plain});
    registerCommand({.id = kCmdEnd,
                     .handler = [] { onView([](QelViewit& v) { v.End(); }); },
                     .routine = "",
                     .dispatch = Dispatch::Plain});
    registerCommand({.id = kCmdTop,
                     .handler = [] { onView([](QelViewit& v) { v.GoTop(); }); },
                     .routine = "",
                     .dispatch = Dispatch::Plain});
    registerCommand({.id = kCmdBottom,
                     .handler = [] { onView([](QelViewit& v) { v.GoBottom(); }); },
                     .routine = "",
                     .dispatch = Dispatch::Plain});
    registerCommand({.id = kCmdPageUp,
                     .handler = [] { onView([](QelViewit& v) { v.PageUp(); }); },
                     .routine = "",
                     .dispatch = Dispatch::Plain});
    registerCommand({.id = kCmdPageDown,
                     .handler = [] { onView([](QelViewit& v) { v.PageDown(); }); },
                     .routine = "",
                     .dispatch = Dispatch::Plain});
    for (int n = 1; n <= kWindowSlots; ++n)
        registerCommand({.id = kCmdGotoWindow(n), .handler = [n] { GOTOWIN(n); }, .dispatch = Dispatch::Plain});
}

}  // namespace dovrel
