// Raising table-engine errors (see tableerror.h).
#include "platform/table/tableerror.h"

namespace dovrel::tableerror {

namespace {
// While this process-wide flag is set, raise() returns false at once; otherwise it hands the
// failure to the error block as an error object.
bool g_quiet = false;
}

void quiet(bool on) { g_quiet = on; }

bool raise(const Failure& f) {
    if (g_quiet) return false;
    ErrorObject e = dbfntxError(f.gen, f.description)
                        .operation(f.operation)
                        .file(f.file)
                        .os(f.os)
                        .subcode(f.sub)
                        .canRetry(f.canRetry)
                        .canDefault(f.canDefault);
    ErrorAnswer a = raiseError(e);
    // Any answer other than Retry means the caller takes its failure path.
    return a.kind == ErrorAnswer::Retry;
}

}  // namespace dovrel::tableerror
