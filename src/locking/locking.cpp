// The five shared-access requests and their common retry loop.
//
// Refused opens and appends reach us as NETERR(): the error handler answers
// a sharing violation and a failed append lock quietly by setting the flag
// and letting the operation fail. The flag is cleared before every attempt,
// so an old refusal is never taken for a new one.
#include "locking/locking.h"

#include <chrono>
#include <functional>
#include <thread>
#include <optional>
#include <string>

#include "platform/console/keyboard.h"
#include "platform/files/error.h"
#include "platform/files/process.h"
#include "platform/console/clock.h"
#include "platform/console/codepage.h"
#include "platform/console/screen.h"
#include "platform/files/onexit.h"
#include "ui/display.h"
#include "platform/table/locks.h"
#include "platform/table/selectedarea.h"
#include "platform/table/tablepath.h"
#include "platform/table/workarea.h"
#include "ui/popup.h"

namespace dovrel {

namespace {

// The question's second line: the holder when it runs on this computer.
std::string heldBy(const std::optional<tablelock::LockHolder>& holder) {
    if (!holder) return kHeldElsewhere;
    return "held by " + visibleControls(holder->program) + ", process " + std::to_string(holder->pid) +
           ", on this computer";
}

// Who holds what the selected area asked for.
using Holder = std::function<std::optional<tablelock::LockHolder>()>;
Holder recordHolder() {
    return [] { return currentArea().lockHolder(tablelock::kLockBase + RECNO(), 1); };
}
Holder fileHolder() {
    return [] { return currentArea().lockHolder(tablelock::kLockBase, tablelock::kFileLockLength); };
}
Holder appendHolder() {
    return [] { return currentArea().lockHolder(tablelock::kLockBase, 1); };
}
Holder openHolder(const std::string& file, bool exclusive) {
    return [file, exclusive] {
        const std::string path = tablepath::findTable(file);
        return path.empty() ? std::nullopt : tablelock::openHolderOf(path, exclusive);
    };
}

// Asks the question after a refused request, naming the holder beneath it.
// N gives up; any other key (Esc too) asks for another attempt after a
// pause of up to three seconds.
bool wantsRetry(const char* question, const Holder& holder) {
    TELL_MESG(question, heldBy(holder()));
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

// Whether a refusal is worth the retry question: only another user's hold
// passes by waiting. A table that may not be changed (its refusal has been
// told by the error handler) or a missing, damaged or unreadable file is
// no better the second time.
bool othersHoldTheTable() { return openRefusedByOthers(); }
bool othersHoldTheRecords() { return !currentArea().used() || !currentArea().readOnly(); }

template <class Request, class Worth>
bool untilDoneOrNo(const char* question, Request request, Worth worthAsking, const Holder& holder) {
    for (;;) {
        if (request()) return true;
        if (!worthAsking() || !wantsRetry(question, holder)) return false;
    }
}

// The pause after a question for the file lock: up to kFileLockWaitMs,
// trying every few milliseconds, with the seconds waited since `began` on
// the message line (the console's clock). A key pressed meanwhile ends
// it (and is consumed).
bool waitForFileLock(int64_t beganMs) {
    Clock& clock = consoleClock();
    const int64_t until = clock.nowMs() + kFileLockWaitMs;
    ScreenRegion line(MAXROW(), 0, MAXROW(), MAXCOL());
    int64_t shown = -1;
    for (;;) {
        if (FLOCK()) return true;
        const int64_t now = clock.nowMs();
        if (now >= until) return false;
        const int64_t waited = (now - beganMs) / 1000;
        if (waited != shown) {
            shown = waited;
            QELMESG(std::string(kWaitingForFileLock) + std::to_string(waited) + " s", MAXROW(), "center");
        }
        // The holders need real time to let go, whatever the console's clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (INKEY(0.01) != 0) return FLOCK();
    }
}

}  // namespace

bool FFLOCK() {
    ProcGuard routine("FFLOCK");
    if (FLOCK()) return true;
    if (!othersHoldTheRecords()) return false;
    // Marked as waiting, other users take no new record locks; the ones
    // they hold are let go as their changes end, and the file lock follows.
    WorkArea& area = currentArea();
    area.markFileLockWait(true);
    auto unmark = onExit([&area] { area.markFileLockWait(false); });
    const int64_t began = consoleClock().nowMs();
    const Holder holder = fileHolder();
    for (;;) {
        TELL_MESG(kAskFileLock, heldBy(holder()));
        const int key = LASTKEY();
        if (key == 'N' || key == 'n') return false;
        if (waitForFileLock(began)) return true;
    }
}

bool RRLOCK() {
    ProcGuard routine("RRLOCK");
    return untilDoneOrNo(
        kAskRecordLock, [] { return RLOCK(); }, othersHoldTheRecords, recordHolder());
}

bool FFEXCL(const std::string& file) {
    ProcGuard routine("FFEXCL");
    return untilDoneOrNo(
        kAskExclusive, [&] { return openOnce(file, false); }, othersHoldTheTable, openHolder(file, true));
}

bool FFSHARE(const std::string& file) {
    ProcGuard routine("FFSHARE");
    try {
        return untilDoneOrNo(
            kAskShared, [&] { return openOnce(file, true); }, othersHoldTheTable, openHolder(file, false));
    } catch (const Break&) {
        // A damaged table: the error handler has told the user. Any other
        // abandoned open leaves the area without a table just the same, so
        // it is never reported as open.
        return false;
    }
}

bool FFADD() {
    ProcGuard routine("FFADD");
    return untilDoneOrNo(
        kAskAppend,
        [] {
            NETERR(false);
            DBAPPEND();
            return !NETERR();
        },
        othersHoldTheRecords, appendHolder());
}

}  // namespace dovrel
