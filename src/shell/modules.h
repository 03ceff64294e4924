// The command modules built into the program, listed at the top of the
// program: the only place that knows every module.
#pragma once

namespace dovrel {

// Calls the registration function of every command module built into the
// program. MAIN calls it at start-up when no handler is registered yet, so a
// scenario test may register its own handlers (after or instead of the
// modules') before it runs MAIN.
void registerAllCommands();

// Puts the state of every module back as it is when the program starts: no
// table open, the value settings, the saved boxes and prompt menus of the
// screen, the parameter slots and colours, the nine window slots, the last
// group-command and search entries, a new menu bar and mouse. MAIN begins
// with it and every scenario test begins and ends with it. Two things are
// not state of a run and are left alone: the program's set of commands (the
// command registry, the menu tree and the key map; see resetCommandSet) and
// the console's own state (screen, settings, colour, keyboard), which
// belongs to the terminal session and is set up when a session starts.
void resetProgramState();

// No command registered, and the menu tree and the key map as built in,
// without any prompt or key added to them (addMenuItem, bindKey). MAIN then
// registers every module's commands; a scenario test may register its own
// commands, prompts and keys first.
void resetCommandSet();

}  // namespace dovrel
