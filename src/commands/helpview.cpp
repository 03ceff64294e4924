// Help, Key help and View text file: the text viewer over the help texts
// and over a file of the user's choice.
#include "commands/helpview.h"

#include "menu/appmenu.h"
#include "platform/files/process.h"
#include "ui/registry.h"
#include "views/fview.h"

namespace dovrel {

void G_HELP() { G_FVIEW(programDataFile(kHelpFile), "Help Text ", "100", "10"); }

void G_KEYHELP() { G_FVIEW(programDataFile(kKeyHelpFile), "Key Help Text ", "100", "10"); }

// An empty name makes the viewer ask for the file.
void G_VIEWTEXT() { G_FVIEW("", "", "512", "10"); }

void registerHelpViewCommands() {
    registerCommand({.id = kCmdHelp, .handler = G_HELP, .routine = "G_FVIEW", .dispatch = Dispatch::Always});
    registerCommand({.id = kCmdKeyHelp, .handler = G_KEYHELP, .routine = "G_FVIEW", .dispatch = Dispatch::Always});
    registerCommand(
        {.id = kCmdViewText, .handler = G_VIEWTEXT, .routine = "G_FVIEW", .dispatch = Dispatch::Always});
}

}  // namespace dovrel
