// The Open index command.
//
// Geometry, r being the last screen row: a box over rows r-5 to r-2,
// columns 3 to 34; "Open Index #" on row r-4 and the file entry on row r-3
// from column 10 (23 columns shown of 250); rows r-5 to r-1, columns 3 to
// 36 are saved and put back. Notices go to the message line (row r) in the
// message colour, which is blanked again once a key acknowledges them.
#include "commands/index_open.h"

#include <algorithm>

#include "commands/msgline.h"
#include "desktop/wintable.h"
#include "menu/appmenu.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/files/fileio.h"
#include "platform/getsys/getsys.h"
#include "platform/table/selectedarea.h"
#include "screen/box.h"
#include "ui/registry.h"
#include "ui/display.h"
#include "ui/params.h"
#include "ui/utils.h"
#include "views/dirpick.h"
#include "views/qelviewit.h"

namespace dovrel {

namespace {

constexpr size_t kEntryLength = 250;

}  // namespace

void G_INDEXOPE() {
    const int r = MAXROW();
    ScreenStateGuard state;
    AreaSelection area(CURRENT_WI());
    ScreenRegion box(r - 5, 3, r - 1, 36);

    std::string file = "*.NTX" + std::string(kEntryLength - 5, ' ');
    bool escaped = false;
    {
        ScreenStateGuard form;
        SETCOLOR(POPUP_COLO());
        WINBOX(r - 5, 3, r - 2, 34, std::nullopt, Frame(4), true, false);
        SETPOS(r - 4, 4);
        DISPOUT("Open Index #" + std::to_string(nextIndexNumber()));
        SETPOS(r - 3, 4);
        DISPOUT("File:");
        GetList list;
        GETBOUND(list, r - 3, 10, "i_file",
                 {[&] { return Value::chr(file); }, [&](const Value& v) { file = v.isChar() ? v.s : file; }},
                 "@KS23");
        SETCURSOR(kCursorNormal);
        READMODAL(list);
        escaped = LASTKEY() == kKeyEsc;
    }
    if (escaped) return;

    file = trimBlanks(file);
    while (file.find_first_of("*?") != std::string::npos) {
        ScreenStateGuard picker;
        SETCOLOR(POPUP_COLO());
        file = DIRPICK(file, std::nullopt, 44);
    }
    if (LASTKEY() == kKeyEsc) return;

    file = trimBlanks(file);
    if (file.empty() || (!FILE(file) && !FILE(file + ".NTX"))) {
        messageLineNotice(kIndexNotFound);
        return;
    }
    const std::string name = indexListName(file);

    const std::vector<std::string> list = WININDEXFI();
    if (std::find(list.begin(), list.end(), name) != list.end()) {
        messageLineNotice(kIndexAlreadyOpen);
    } else if (!OPENINDEX(name)) {
        messageLineNotice(kIndexInvalid);
    } else {
        const std::vector<std::string> grown = indexListAdd(list, name);
        WININDEXFI(CURRENT_WI(), grown);
        if (!ATTACHINDE(grown)) {
            // The engine refused the file after all (its error handler has
            // said why): the window keeps the list it had.
            WININDEXFI(CURRENT_WI(), list);
            ATTACHINDE(list);
        }
        if (std::shared_ptr<QelViewit> view = WINOBJ()) view->Refresh = true;
    }
}

}  // namespace dovrel
