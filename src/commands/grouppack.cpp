// Pack and zap: remove the records marked deleted, or every record, from the
// current window's table, after a confirmation, under exclusive use.
//
// Keys typed ahead of the confirmation (or pasted) never answer it: they
// are dropped when it is asked.
//
// The table is reopened exclusive with the window's index list attached, so
// the operation brings the index files up to date too; whatever happens next
// (Enter, any other key, a refused exclusive open, an error in the
// operation) the table is reopened shared with the index list attached again
// and, when it still has that many records, on the record that was current.
// The table engine writes the packed or emptied table into a new file and
// renames it over the old one, so a crash or a full disk leaves the table as
// it was.
//
// Geometry: rows 3..6, columns 15..65 saved; a box over rows 3..5, columns
// 15..63, the confirmation on row 4 and the progress text on row 5 (the
// bottom frame line).
#include <exception>
#include <string>
#include <vector>

#include "commands/group.h"
#include "commands/index_list.h"
#include "desktop/wintable.h"
#include "locking/locking.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/table/selectedarea.h"
#include "screen/box.h"
#include "ui/display.h"
#include "ui/params.h"
#include "views/qelviewit.h"

namespace dovrel {

namespace {

// "Press" and an Enter-key arrow (code page 437 bytes 17, 196, 217).
const std::string kPressEnter = "Press \x11\xC4\xD9 to confirm ";

std::string progressText(const std::string& word) { return "\x10\x10 " + word + " \x11\x11"; }

// The table open shared again, its indexes attached, on record `recno` when
// the table still has it.
void reopenShared(const std::string& file, const std::vector<std::string>& indexes, uint32_t recno) {
    if (!FFSHARE(file)) return;
    ATTACHINDE(indexes);
    if (LASTREC() >= recno && recno > 0) DBGOTO(static_cast<long>(recno));
}

void packOrZap(const std::string& word, void (*operation)()) {
    if (!currentArea().used()) return;
    ScreenStateGuard state;
    const uint32_t recno = RECNO();
    // The table's own name on disk: the window keeps the name in upper case,
    // which need not be how the file is spelt.
    const std::string file = currentArea().path().empty() ? WINFILENAM() : currentArea().path();
    const std::vector<std::string> indexes = WININDEXFI();
    ScreenRegion region(3, 15, 6, 65);
    bool changed = false;

    try {
        if (FFEXCL(file)) {
            ATTACHINDE(indexes);
            SETCOLOR(POPUP_COLO());
            WINBOX(3, 15, 5, 63, std::nullopt, Frame(4), true, false);
            QELMESG(kPressEnter + word, 4, "center,15,63");
            // Only a key pressed after the question was shown answers it.
            discardTypeahead();
            if (INKEY(0) == kKeyEnter) {
                QELMESG(progressText(word == "PACK" ? "PACKING" : "ZAPING"), 5, "center,15,63");
                presentScreen();  // seen while the operation runs
                changed = true;
                operation();
                DBGOTOP();
            }
        }
    } catch (...) {
        // The operation failed (its error has been told): the table is open
        // shared again before the failure goes on.
        reopenShared(file, indexes, recno);
        if (std::shared_ptr<QelViewit> view = WINOBJ()) view->Refresh = true;
        throw;
    }
    reopenShared(file, indexes, recno);
    region.restore();
    if (std::shared_ptr<QelViewit> view = WINOBJ()) {
        if (changed && currentArea().used())
            view->RefreshAll(0);
        else
            view->Refresh = true;
    }
}

}  // namespace

void G_PACK() {
    packOrZap("PACK", [] { DBPACK(); });
}
void G_ZAP() {
    packOrZap("ZAP", [] { DBZAP(); });
}

}  // namespace dovrel
