// The real terminal back end (ncursesw for output, raw bytes for input).
//
// startTerminal() takes over the terminal: alternate screen, raw input,
// cursor control, mouse reporting where the terminal offers it, and installs
// signal handlers so that the terminal is given back exactly as it was found
// on a normal exit (the guard's destruction), on SIGINT, SIGTERM, SIGHUP and
// on a crash signal (restore, then re-raise). A terminal smaller than the
// screen mode shows a message asking for a larger window until it is
// enlarged (SIGWINCH).
#pragma once

#include <memory>
#include <stdexcept>

namespace dovrel {

class TerminalSession {
public:
    virtual ~TerminalSession() = default;
    // Gives the terminal back now (the destructor does it too; twice is safe).
    virtual void restore() = 0;
};

struct TerminalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Starts the terminal back end on the controlling terminal (stdin/stdout).
// Throws TerminalError when standard input or output is not a terminal or
// the terminal cannot be set up (nothing is changed then).
std::unique_ptr<TerminalSession> startTerminal();

}  // namespace dovrel
