// Raising table-engine errors (see tableerror.h).
#include "platform/table/tableerror.h"

namespace dovrel::tableerror {

namespace {
// While this process-wide flag is set, raise() returns false at once; otherwise it hands the
// failure to the error block as an error object.
bool g_quiet = false;
}

void quiet(bool on) { g_quiet = on; }

bool raise(MadeError e) {
    if (g_quiet) return false;
    return raiseError(e).kind == ErrorAnswer::Retry;
}

}  // namespace dovrel::tableerror
