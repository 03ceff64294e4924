// The list of command modules built into the program. Each module provides
// a registration function, declared in its own header, that registers the
// handlers of its command identifiers (registerCommand, ui/registry.h);
// adding a module is one include and one call here, in any order. Each
// module with state of a run gives a reset, called from resetProgramState.
#include "shell/modules.h"

#include <memory>

#include "commands/group.h"
#include "commands/helpview.h"
#include "commands/index_build.h"
#include "commands/printing.h"
#include "commands/recedit.h"
#include "commands/search.h"
#include "desktop/dataopen.h"
#include "desktop/viewcrea.h"
#include "desktop/wincommands.h"
#include "desktop/wintable.h"
#include "menu/appmenu.h"
#include "platform/table/selectedarea.h"
#include "platform/value/valueset.h"
#include "screen/box.h"
#include "screen/promptmenu.h"
#include "screen/qelmouse.h"
#include "shell/about.h"
#include "shell/eventloop.h"
#include "ui/params.h"
#include "ui/registry.h"

namespace dovrel {

void registerAllCommands() {
    // Each command module's registration call goes here.
    registerAboutCommands();
    registerWindowCommands();
    registerIndexCommands();
    registerSearchCommands();
    registerPrintCommands();
    registerStructureCommands();
    registerGroupCommands();
    registerEditCommands();
    registerHelpViewCommands();
}

void resetProgramState() {
    // From the bottom up, each module's reset.
    DBCLOSEALL();          // table: every work area closed
    resetOutOfStep();      // table: the indexes found out of step, told or not
    resetValueSettings();  // value: date shape, epoch, decimals, soft seek ...
    resetSavedWindows();   // screen: the boxes saved beneath exploded windows
    resetPromptMenus();
    resetParams();        // ui: parameter slots, configured code page
    resetColours();       // ui: the desktop-wide colours
    resetWindows();       // desktop: the nine window slots
    resetMountNotices();  // desktop: the mounts whose risky options were told
    resetGroupMemory();   // commands: the last FOR, WHILE, SCOPE, WITH entries
    resetSearchMemory();  // commands: the last seek text and locate condition
    resetMenuSys();       // shell: the menu bar is built anew on first use
    MOUSESYS(std::make_unique<QelMouse>());
}

void resetCommandSet() {
    clearCommands();
    resetMenuTree();
    resetKeyBindings();
}

}  // namespace dovrel
