// Error objects of the table engine: every failure is built here and handed
// to the installed error block before anything unwinds (subsystem "DBFNTX").
#pragma once

#include <string>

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

struct Failure {
    int gen = 0;
    int sub = 0;
    int os = 0;
    std::string file;
    std::string description;
    std::string operation;
    bool canRetry = false;
    bool canDefault = true;
};

// Raises f. Returns true when the error block asked to retry; false when the
// operation is to take its failure path. A Break from the block propagates.
bool raise(const Failure& f);

// While quiet (at process exit), failures take their failure path without
// reaching the error block.
void quiet(bool on);

}  // namespace dovrel::tableerror
