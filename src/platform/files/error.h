// The error object and the one error block.
//
// Every failure of the table engine and the expression services builds an
// ErrorObject and hands it to the installed error block (ERRORBLOCK) at the
// place where it failed, before anything unwinds. The block's answer decides
// what the failed operation does next:
//   Retry   - try the operation again (only offered when CANRETRY),
//   Default - take the operation's default result (only when CANDEFAULT),
//   Value   - the operation yields this number (division by zero yields 0).
// Abandoning the operation is `throw Break{err}`, caught only at the recovery
// points the application names. Quitting is `throw QuitRequest{}` (process.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace dovrel {

// Generic error codes of the xBase family.
enum GenCode : int {
    EG_ARG = 1,
    EG_BOUND = 2,
    EG_STROVERFLOW = 3,
    EG_NUMOVERFLOW = 4,
    EG_ZERODIV = 5,
    EG_NUMERR = 6,
    EG_SYNTAX = 7,
    EG_COMPLEXITY = 8,
    EG_MEM = 11,
    EG_NOFUNC = 12,
    EG_NOMETHOD = 13,
    EG_NOVAR = 14,
    EG_NOALIAS = 15,
    EG_NOVARMETHOD = 16,
    EG_CREATE = 20,
    EG_OPEN = 21,
    EG_CLOSE = 22,
    EG_READ = 23,
    EG_WRITE = 24,
    EG_PRINT = 25,
    EG_UNSUPPORTED = 30,
    EG_LIMIT = 31,
    EG_CORRUPTION = 32,
    EG_DATATYPE = 33,
    EG_DATAWIDTH = 34,
    EG_NOTABLE = 35,
    EG_NOORDER = 36,
    EG_SHARED = 37,
    EG_UNLOCKED = 38,
    EG_READONLY = 39,
    EG_APPENDLOCK = 40,
    EG_LOCK = 41,
};

// Operating-system codes the handler knows by number (DOS numbering, which
// the handler and its messages use): 2 file not found, 32 sharing violation.
inline constexpr int kOsFileNotFound = 2;
inline constexpr int kOsPathNotFound = 3;
inline constexpr int kOsAccessDenied = 5;
inline constexpr int kOsSharingViolation = 32;
inline constexpr int kOsLockViolation = 33;
inline constexpr int kOsDiskFull = 112;

// Maps a Linux errno to the DOS-style code carried in OSCODE.
int osCodeFromErrno(int err);

struct ErrorObject {
    int GENCODE = 0;                        // generic code (GenCode)
    int OSCODE = 0;                         // operating-system code, 0 when none
    std::optional<std::string> SUBSYSTEM;   // e.g. "DBFNTX", "BASE", "TERM"
    std::optional<int> SUBCODE;             // subsystem's own code
    std::optional<std::string> DESCRIPTIO;  // description text
    std::string FILENAME;                   // file involved, "" when none
    std::string OPERATION;                  // operation or operator involved
    int SEVERITY = 2;                       // above 1 is an error, else a warning
    bool CANRETRY = false;
    bool CANDEFAULT = false;
    bool CANSUBST = false;  // a value may stand in for the result
    int TRIES = 0;          // how many times it was retried
};

// An error object being made: the setters name what the error is about
// beyond its code and description, and chain.
struct MadeError : ErrorObject {
    // clang-format off
    MadeError& operation(std::string op) { OPERATION = std::move(op); return *this; }
    MadeError& file(std::string name) { FILENAME = std::move(name); return *this; }
    MadeError& os(int code) { OSCODE = code; return *this; }
    MadeError& subcode(int code) { SUBCODE = code; return *this; }
    MadeError& canRetry(bool on = true) { CANRETRY = on; return *this; }
    MadeError& canDefault(bool on = true) { CANDEFAULT = on; return *this; }
    MadeError& canSubst(bool on = true) { CANSUBST = on; return *this; }
    // clang-format on
};

// One error-object maker per subsystem: "BASE" (expressions, arguments,
// entries), "DBFNTX" (the table and index engine), "TERM" (the console's
// output devices).
MadeError baseError(int gencode, std::string description);
MadeError dbfntxError(int gencode, std::string description);
MadeError termError(int gencode, std::string description);

// The error block's answer.
struct ErrorAnswer {
    enum Kind { Retry, Default, Value };
    Kind kind = Default;
    double value = 0;

    static ErrorAnswer retry() { return {Retry, 0}; }
    static ErrorAnswer byDefault() { return {Default, 0}; }
    static ErrorAnswer number(double v) { return {Value, v}; }
};

using ErrorBlock = std::function<ErrorAnswer(ErrorObject&)>;

// Get or set the one error block. Setting returns the previous block.
ErrorBlock ERRORBLOCK();
ErrorBlock ERRORBLOCK(ErrorBlock block);

// Hands err to the installed block and returns its answer. With no block
// installed the answer is Default. An answer the object does not allow
// (Retry without CANRETRY, Default without CANDEFAULT) is taken as Default
// when it can default, else the operation is abandoned with Break. Default
// on an error that cannot default still means the caller takes its failure path.
ErrorAnswer raiseError(ErrorObject& err);

// Runs before every error block is asked (one hook for the run; setting it
// returns the previous one): whoever holds what another user may wait for
// gives it back there, since the block may wait for the user.
std::function<void()> setBeforeErrorBlock(std::function<void()> hook);

// Abandons the failed operation; resumes at the nearest recovery point.
struct Break {
    ErrorObject error;
};

}  // namespace dovrel
