// The list of command modules built into the program. Each module provides
// a registration function that registers the handlers of its command
// identifiers; adding a module is one declaration and one call here.
#include "shell/commands.h"

namespace dovrel {

// Commands the shell itself carries out (the memory report has no command
// identifier of its own; it runs from the key map).
void registerShellCommands() {}

void registerAllCommands() {
    registerShellCommands();
}

}  // namespace dovrel
