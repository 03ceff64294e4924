// The five shared-access requests and their common retry loop.
//
// Refused opens and appends reach us as NETERR(): the error handler answers
// a sharing violation and a failed append lock quietly by setting the flag
// and letting the operation fail. The flag is cleared before every attempt,
// so an old refusal is never taken for a new one.
#include "locking/locking.h"

#include "platform/console/keyboard.h"
#include "platform/files/error.h"
#include "platform/table/selectedarea.h"
#include "ui/popup.h"

namespace dovrel {

namespace {

// Asks the question after a refused request. N gives up; any other key
// (Esc too) asks for another attempt after a pause of up to three seconds.
bool wantsRetry(const char* question) {
    TELL_MESG(question);
    const int key = LASTKEY();
    if (key == 'N' || key == 'n') return false;
    INKEY(3.0);
    return true;
}

// One open of the table into the selected area; true when it is open.
bool openOnce(const std::string& file, bool shared) {
    NETERR(false);
    const bool ok = DBUSEAREA(false, "", file, "", shared, false);
    return ok && !NETERR() && !ALIAS().empty();
}

template <class Request>
bool untilDoneOrNo(const char* question, Request request) {
    for (;;) {
        if (request()) return true;
        if (!wantsRetry(question)) return false;
    }
}

}  // namespace

bool FFLOCK() {
    return untilDoneOrNo(kAskFileLock, [] { return FLOCK(); });
}

bool RRLOCK() {
    return untilDoneOrNo(kAskRecordLock, [] { return RLOCK(); });
}

bool FFEXCL(const std::string& file) {
    return untilDoneOrNo(kAskExclusive, [&] { return openOnce(file, false); });
}

bool FFSHARE(const std::string& file) {
    try {
        return untilDoneOrNo(kAskShared, [&] { return openOnce(file, true); });
    } catch (const Break&) {
        // A damaged table: the error handler has told the user. Any other
        // abandoned open leaves the area without a table just the same, so
        // it is never reported as open.
        return false;
    }
}

bool FFADD() {
    return untilDoneOrNo(kAskAppend, [] {
        NETERR(false);
        DBAPPEND();
        return !NETERR();
    });
}

}  // namespace dovrel
