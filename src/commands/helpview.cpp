// Help, Key help and View text file: the text viewer over the help texts
// and over a file of the user's choice. F1 in the main loop is Help.
#include "commands/helpview.h"

#include "menu/appmenu.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/files/onexit.h"
#include "platform/files/process.h"
#include "ui/registry.h"
#include "views/fview.h"

namespace dovrel {

namespace {

// F1 bound to block while the viewer runs, the binding it had given back
// however the viewer ends.
void viewWithF1(const std::string& file, const std::string& title, KeyBlock block) {
    KeyBlock previous = SETKEY(kKeyF1, std::move(block));
    auto restore = onExit([&previous] { SETKEY(kKeyF1, previous); });
    G_FVIEW(programDataFile(file), title, "100", "10");
}

}  // namespace

// F1 pressed again in Help opens Key Help over it; Esc there is back in Help.
void G_HELP() {
    viewWithF1(kHelpFile, "Help Text ", [](const std::string&, int, const std::string&) { G_KEYHELP(); });
}

// F1 in Key Help does nothing more.
void G_KEYHELP() {
    viewWithF1(kKeyHelpFile, "Key Help Text ", [](const std::string&, int, const std::string&) {});
}

// An empty name makes the viewer ask for the file.
void G_VIEWTEXT() { G_FVIEW("", "", "512", "10"); }

void registerHelpViewCommands() {
    registerCommand({.id = kCmdHelp, .handler = G_HELP, .routine = "G_FVIEW", .dispatch = Dispatch::Always});
    registerCommand({.id = kCmdKeyHelp, .handler = G_KEYHELP, .routine = "G_FVIEW", .dispatch = Dispatch::Always});
    registerCommand(
        {.id = kCmdViewText, .handler = G_VIEWTEXT, .routine = "G_FVIEW", .dispatch = Dispatch::Always});
}

}  // namespace dovrel
