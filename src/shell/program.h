// The interactive program around MAIN: the terminal is taken over, MAIN
// runs, and on every way out (Exit, the error handler's Quit, an abandoned
// operation that reached no recovery point, an unexpected failure) the
// terminal is given back first and only then is any error text written to
// the error output.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/terminal.h"

namespace dovrel {

using TerminalStarter = std::function<std::unique_ptr<TerminalSession>()>;

// Installs the error handler and the expression services, starts the
// terminal with start, runs body (the program: MAIN with the command-line
// words) and returns the exit status (ERRORLEVEL, 1 after Quit). A terminal
// that cannot be started gives a message on the error output and status 1.
int runInteractive(const std::function<void()>& body, const TerminalStarter& start);

}  // namespace dovrel
