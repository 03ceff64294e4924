// The command modules built into the program, listed at the top of the
// program: the only place that knows every module.
#pragma once

namespace dovrel {

// Calls the registration function of every command module built into the
// program. MAIN calls it at start-up when no handler is registered yet, so a
// scenario test may register its own handlers (after or instead of the
// modules') before it runs MAIN.
void registerAllCommands();

}  // namespace dovrel
