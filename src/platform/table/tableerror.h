// Error objects of the table engine: every failure is built here and handed
// to the installed error block before anything unwinds (subsystem "DBFNTX").
#pragma once

#include <cstring>
#include <string>
#include <utility>

#include "platform/files/error.h"

namespace dovrel::tableerror {

// Subsystem codes of the table driver, one per kind of failure.
enum SubCode : int {
    kSubOpen = 1001,
    kSubCreate = 1004,
    kSubRead = 1010,
    kSubWrite = 1011,
    kSubCorrupt = 1012,
    kSubDataType = 1020,
    kSubDataWidth = 1021,
    kSubUnlocked = 1022,
    kSubShared = 1023,
    kSubAppendLock = 1024,
    kSubReadOnly = 1025,
    kSubLimit = 1026,
    kSubNoTable = 1027,
    kSubArg = 1028,
};

// The error object of a table-engine failure: generic code, the driver's
// subcode and the description, with the default offered (the operation then
// takes its failure path). The chained setters add the file, the OS code,
// the operation and whether a retry is offered:
//   raise(failure(EG_OPEN, kSubOpen, why).file(path).operation("open").canRetry())
inline MadeError failure(int gen, int sub, std::string description) {
    return dbfntxError(gen, std::move(description)).subcode(sub).canDefault();
}

// A failure the operating system reported as errno `err`: its text is the
// description, its DOS-style number the OS code.
inline MadeError osFailure(int gen, int sub, int err) {
    return failure(gen, sub, std::strerror(err)).os(osCodeFromErrno(err));
}

// Raises e. Returns true when the error block asked to retry; false when the
// operation is to take its failure path. A Break from the block propagates.
bool raise(MadeError e);

// While quiet (at process exit), failures take their failure path without
// reaching the error block.
void quiet(bool on);

}  // namespace dovrel::tableerror
