// The list of command modules built into the program. Each module provides
// a registration function that registers the handlers of its command
// identifiers (registerCommand, ui/registry.h); adding a module is one
// declaration and one call here, in any order.
#include "shell/modules.h"

#include "ui/registry.h"

namespace dovrel {

void registerAboutCommands();  // about.h: About box 1101, environment summary 1117
void registerWindowCommands();  // desktop/wincommands.cpp: open, close, cycle, zoom, move, pan
void registerIndexCommands();  // commands/index_build.cpp: the Index menu 1106..1111
void registerSearchCommands();  // commands/search.h: go to 1131, locate 1132, seek 1133
void registerPrintCommands();  // commands/printing.h: print structure 1120, print file 1118
void registerStructureCommands();  // desktop/viewcrea.h: display structure 1100, field list 1115
void registerGroupCommands();  // commands/group.h: Del 1159, delete 1127, replace 1128, pack 1129, zap 1130
void registerEditCommands();  // commands/recedit.h: record editing 1123-1126, 1160; layouts 1138, 1139
void registerHelpViewCommands();  // commands/helpview.h: help 1144, key help 1145, view text file 1161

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
