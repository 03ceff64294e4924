// The list of command modules built into the program. Each module provides
// a registration function, declared in its own header, that registers the
// handlers of its command identifiers (registerCommand, ui/registry.h);
// adding a module is one include and one call here, in any order.
#include "shell/modules.h"

#include "commands/group.h"
#include "commands/helpview.h"
#include "commands/index_build.h"
#include "commands/printing.h"
#include "commands/recedit.h"
#include "commands/search.h"
#include "desktop/viewcrea.h"
#include "desktop/wincommands.h"
#include "shell/about.h"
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

}  // namespace dovrel
