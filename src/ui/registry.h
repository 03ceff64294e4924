// The command registry: one record per command, registered by the module
// that carries the command out. The record holds every fact the program
// needs about a command: its identifier, its handler, the routine name the
// routine stack shows while it runs, how the main loop dispatches it and
// whether it changes the table. EVENTPROCE (shell/eventloop.h) dispatches
// from the record alone; the menu tree (menu/appmenu.h) and the key map
// (KEYBOARDEV) name commands by identifier only. An identifier without a
// record does nothing.
//
// Command identifiers: 1100..1161 the user commands, 376..384 (Alt-1 ..
// Alt-9) go to window 1..9, -30 after the memory report (dispatches to
// nothing), 0 none. 1122 (Exit) ends the event loop and is never
// dispatched.
//
// A module adds its commands in a `void registerXxxCommands()`, declared in
// its header, that calls registerCommand once per record; the top of the
// program calls it from registerAllCommands (shell/modules.cpp), the one
// place that knows every module.
#pragma once

#include <functional>
#include <vector>

namespace dovrel {

using CommandHandler = std::function<void()>;

// How the main loop runs a command.
enum class Dispatch {
    Always,          // with or without a table window, the menu bar greyed
    Greyed,          // only while a table window is active, the bar greyed
    Plain,           // only while a table window is active, as it is
    HorizontalOnly,  // only while the active window shows the horizontal layout
};

struct Command {
    int id = 0;
    CommandHandler handler{};
    // The routine that carries it out, as the routine stack names it while it
    // runs (the "Called from" lines after Quit); "" puts no name there.
    const char* routine = "";
    Dispatch dispatch = Dispatch::Plain;
    // It writes to the current table (records, marks or the whole file).
    // The engine refuses such writes to a read-only table by itself; the
    // mark says which commands those are.
    bool changesTable = false;
    // OPENWINDOW rebuilds the current window after it, with the bar back.
    bool opensWindow = false;
};

// Adds the record, or replaces the one of the same identifier. A record
// without a handler removes the identifier's record.
void registerCommand(Command command);
// The record of an identifier; nullptr when none is registered.
const Command* findCommand(int id);
// Every record, by identifier.
std::vector<Command> registeredCommands();
// Runs the handler of id when a record is registered; true when it ran.
bool runCommand(int id);
// Removes every record and the OPENWINDOW handler (used between tests).
void clearCommands();
// True when any record (or the OPENWINDOW handler) is registered.
bool anyCommandRegistered();

// OPENWINDOW for the current window, run after a command whose record says
// opensWindow. Registered by the window-opening module.
void registerOpenWindow(CommandHandler handler);
void runOpenWindow();

}  // namespace dovrel
