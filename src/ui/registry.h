// The command registry: each command module registers the handler of the
// command identifiers it carries out; EVENTPROCE (eventloop.h) looks the
// handler up and runs it, greying the menu bar around modal commands as its
// own dispatch table says. A command without a handler does nothing.
//
// Command identifiers: 1100..1161 the user commands, 376..384 (Alt-1 ..
// Alt-9) go to window 1..9, -30 after the memory report (dispatches to
// nothing), 0 none. 1122 (Exit) ends the event loop and is never
// dispatched.
//
// A module adds itself by writing a `void registerXxxCommands()` that calls
// registerCommand for its identifiers, and adding one call to it in
// registerAllCommands (src/shell/modules.cpp, the top of the program, which
// alone may know every module).
#pragma once

#include <functional>

namespace dovrel {

using CommandHandler = std::function<void()>;

// Sets (or, with an empty handler, removes) the handler of a command id.
void registerCommand(int id, CommandHandler handler);
// The handler of an id, or an empty function when none is registered.
CommandHandler commandHandler(int id);
bool hasCommand(int id);
// Runs the handler of id when one is registered; true when it ran.
bool runCommand(int id);
// Removes every handler (used between scenario tests).
void clearCommands();
// True when any handler (or the OPENWINDOW handler) is registered.
bool anyCommandRegistered();

// OPENWINDOW for the current window, run after the Open dialog (1103) and
// after the field-list editor (1115) with the bar restored. Registered by the
// window-opening module.
void registerOpenWindow(CommandHandler handler);
void runOpenWindow();

}  // namespace dovrel
