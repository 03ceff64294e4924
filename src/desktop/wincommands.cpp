// The window commands' entries in the command registry: open and close a
// table window, cycle, zoom, move and resize, and pan the horizontal
// browse. The main loop dispatches them (greying the bar where it should);
// each acts on the current window.
#include "desktop/wincommands.h"

#include "desktop/dataopen.h"
#include "desktop/winnav.h"
#include "desktop/wintable.h"
#include "menu/appmenu.h"
#include "ui/registry.h"
#include "views/dviewdbf.h"

namespace dovrel {

namespace {

// Runs a panning method on the current window's browse; nothing in the
// vertical record layout, whose view is not a table browse.
template <class Method>
void onBrowse(Method method) {
    if (auto* v = dynamic_cast<dViewDBF*>(WINOBJ().get())) (v->*method)();
}

}  // namespace

void registerWindowCommands() {
    registerCommand(kCmdOpenTable, [] { G_DATAOPEN(); });
    registerOpenWindow([] { OPENWINDOW(); });
    registerCommand(kCmdCloseTable, [] { G_DATACLOS(); });
    registerCommand(kCmdNextWindow, [] { WINNEXT(); });
    registerCommand(kCmdPrevWindow, [] { WINPREV(); });
    registerCommand(kCmdZoom, [] { WINZOOM(); });
    registerCommand(kCmdMoveResize, [] { WINRESIZE(); });
    registerCommand(kCmdLeft, [] { onBrowse(&dViewDBF::Left); });
    registerCommand(kCmdRight, [] { onBrowse(&dViewDBF::Right); });
    registerCommand(kCmdPanHome, [] { onBrowse(&dViewDBF::PanHome); });
    registerCommand(kCmdPanEnd, [] { onBrowse(&dViewDBF::PanEnd); });
}

}  // namespace dovrel
