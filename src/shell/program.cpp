// The interactive program: terminal, MAIN, and the ordered way out.
#include "shell/program.h"

#include <exception>

#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/files/process.h"
#include "ui/errorsys.h"

namespace dovrel {

// Reduces one run of body to a status and an error text on a single exit path. The error handler
// goes in before the terminal starts, so it is ready for whatever start and body raise. Both
// results live in locals that outlast the terminal session, which lets the text be written after
// the screen is handed back.
int runInteractive(const std::function<void()>& body, const TerminalStarter& start) {
    ERRORSYS();
    installExpressionServices();

    std::unique_ptr<TerminalSession> terminal;
    try {
        terminal = start();
    } catch (const std::exception& e) {
        OUTERR(std::string("dovrel: ") + e.what() + "\n");
        return 1;
    }

    std::string errorText;
    int status = 0;
    try {
        body();
        status = ERRORLEVEL();
    } catch (const QuitRequest& q) {
        // A negative status means the request carries none of its own, so the current ERRORLEVEL
        // is used.
        status = q.status >= 0 ? q.status : ERRORLEVEL();
        errorText = q.message;
    } catch (const Break& b) {
        // An operation was abandoned outside every recovery point.
        status = 1;
        errorText = "\r\n" + ERRORMESSA(b.error);
    } catch (const std::exception& e) {
        status = 1;
        errorText = std::string("\r\ndovrel: unexpected failure: ") + e.what();
    }

    // start may return a null pointer without throwing; body has then run with no session to
    // restore.
    if (terminal) {
        terminal->restore();
        terminal.reset();
    }
    if (!errorText.empty()) OUTERR(errorText + "\n");
    return status;
}

}  // namespace dovrel
