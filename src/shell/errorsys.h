// The one error handler of the program and the texts it builds.
//
// DEFERROR settles quietly the errors a shared-drive program expects
// (division by zero, an open refused by a sharing violation, a failed
// append lock) and a damaged file (a popup, then the operation is
// abandoned with Break); every other error is put to the user with the
// choices Quit, Retry (when the operation can retry) and Default (when it
// can default). Esc in that question asks again.
//
// Quit: the message and the "Called from" lines are kept as the pending
// error output, the exit code is set to 1, the clock is stopped and a
// QuitRequest is thrown. main gives the terminal back first and then writes
// the pending error output to the error output.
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

// The text a Quit left for the error output ("" when none), and taking it
// (which empties it). main writes it after the terminal is given back.
const std::string& pendingErrorOutput();
std::string takePendingErrorOutput();

}  // namespace dovrel
