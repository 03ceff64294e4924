// Raising table-engine errors (see tableerror.h).
#include "platform/table/tableerror.h"

namespace dovrel::tableerror {

namespace {
bool g_quiet = false;
}

void quiet(bool on) { g_quiet = on; }

bool raise(const Failure& f) {
    if (g_quiet) return false;
    ErrorObject e;
    e.GENCODE = f.gen;
    e.OSCODE = f.os;
    e.SUBSYSTEM = "DBFNTX";
    e.SUBCODE = f.sub;
    e.DESCRIPTIO = f.description;
    e.FILENAME = f.file;
    e.OPERATION = f.operation;
    e.CANRETRY = f.canRetry;
    e.CANDEFAULT = f.canDefault;
    ErrorAnswer a = raiseError(e);
    return a.kind == ErrorAnswer::Retry;
}

}  // namespace dovrel::tableerror
