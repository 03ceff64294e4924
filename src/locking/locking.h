// Shared access: the five requests a command makes before it changes data
// or needs a table to itself, each with its retry question.
//
// Every function acts on the selected work area (window n uses area n).
// When the request is refused it asks, in the one-line question box, a
// question that ends in "Retry (Y/N)": N (or n) gives up and the function
// returns false; any other key, Esc included, tries again after a pause of
// up to three seconds (a key pressed meanwhile ends the pause and is
// consumed). There is no limit on the attempts. Nothing obtained is
// released here: the caller unlocks with DBUNLOCK when its change is done.
//
// FFEXCL and FFSHARE reopen the table in the same area, which first closes
// what it held, its index orders included; after a refusal the area holds
// no table. FFSHARE also guards against a damaged table: the error handler
// shows its "Unable to Open File" popup and FFSHARE returns false at once,
// without a question.
//
// Beneath the question a second line names the holder: its program and
// process id when it runs on this computer, else "another user or
// computer".
//
// The question is asked only when another user holds what was asked for.
// A refusal that waiting cannot mend returns false at once, after the
// error handler has told its reason: a table that may not be changed (the
// engine refuses every lock, append and exclusive open of a read-only
// table), a missing, damaged or unreadable file.
#pragma once

#include <string>

namespace dovrel {

// Question texts, as the user sees them.
inline constexpr const char* kAskFileLock = "File could not be locked ... Retry (Y/N)";
inline constexpr const char* kAskRecordLock = "Record currently locked by another user ... Retry (Y/N)";
inline constexpr const char* kAskExclusive = "Could not get exclusive rights ... Retry (Y/N)";
inline constexpr const char* kAskShared = "Cannot open file in shared mode ... Retry (Y/N)";
inline constexpr const char* kAskAppend = "Could not add record ... Retry (Y/N)";
// Beneath the question, who holds what was asked for: "held by PROGRAM,
// process PID, on this computer" when a process of this computer holds it,
// else this.
// While FFLOCK waits, on the message line, followed by the seconds waited
// and " s".
inline constexpr const char* kWaitingForFileLock = "Waiting for the file lock: ";
// How long FFLOCK's pause after each question lasts, trying meanwhile.
inline constexpr int kFileLockWaitMs = 3000;
inline constexpr const char* kHeldElsewhere = "held by another user or computer";

// The whole table locked (FLOCK); true once the lock is held. Refused, it
// marks the area as waiting until it returns (other Dovrel users then take
// no new record locks on the table), and the pause after each question
// keeps trying, with the seconds waited on the message line.
bool FFLOCK();
// The current record locked (RLOCK); true once the lock is held.
bool RRLOCK();
// The table reopened exclusive, read-write, in the selected area; true once
// it is open so.
bool FFEXCL(const std::string& file);
// The table reopened shared, read-write, in the selected area; true once it
// is open so; false on N and on a damaged or unreadable table.
bool FFSHARE(const std::string& file);
// A blank record added (DBAPPEND); true once it is added, and it is then
// the current record.
bool FFADD();

}  // namespace dovrel
