// The one error handler of the program and the texts it builds.
//
// DEFERROR settles quietly the errors a shared-drive program expects
// (division by zero, an open refused by a sharing violation, a failed
// append lock) and a damaged file (a popup, then the operation is
// abandoned with Break); every other error is put to the user with the
// choices Quit, Retry (when the operation can retry) and Default (when it
// can default). Esc in that question asks again.
//
// Quit: the screen is cleared, the exit code is set to 1, the clock is
// stopped and a QuitRequest carrying the message and the "Called from"
// lines is thrown. main gives the terminal back first and then writes that
// text to the error output.
#pragma once

#include <string>

#include "platform/files/error.h"

namespace dovrel {

// Installs an error block that passes every error object to DEFERROR.
void ERRORSYS();

// The handler: Retry, Default, a value (0 for division by zero); throws
// Break (damaged file) or QuitRequest (the user chose Quit).
ErrorAnswer DEFERROR(ErrorObject& err);

// "Error DBFNTX/1001  Open error: CUST.DBF" and the like.
std::string ERRORMESSA(const ErrorObject& err);

// Stops the on-screen clock before the program quits; returns "".
std::string BAILOUT();

// The text Quit writes to the error output for err: a line break and the
// message, then one "Called from NAME(line)" line per active routine, the
// innermost first.
std::string quitText(const ErrorObject& err);

}  // namespace dovrel
