// Close indexes and change the controlling index.
//
// Change index order shows the list with ARRAYDSP on rows T..T+9, columns
// 4..71, T = INT(r/2 - 4) (r the last screen row), in an exploding box; the
// row two below the list shows the highlighted entry's key expression.
#include "commands/index_order.h"

#include <memory>

#include "commands/index_list.h"
#include "commands/msgline.h"
#include "desktop/wintable.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "platform/table/selectedarea.h"
#include "ui/display.h"
#include "ui/params.h"
#include "ui/utils.h"
#include "views/arrayview.h"
#include "views/qelviewit.h"

namespace dovrel {

// Works on its own copy, so the caller's list is untouched. Position 1 leaves through the same
// early return as an out-of-range k, since that entry already leads.
std::vector<std::string> indexListToFront(std::vector<std::string> list, int k) {
    if (k < 2 || k > static_cast<int>(list.size())) return list;
    // The name is taken out before the erase, which would destroy it. With k = 3 in A, B, C, D,
    // slot 2 is saved, the erase leaves A, B, D, and the insert puts C ahead of them.
    std::string chosen = std::move(list[static_cast<size_t>(k - 1)]);
    list.erase(list.begin() + (k - 1));
    list.insert(list.begin(), std::move(chosen));
    return list;
}

int pickIndexFile(const std::vector<std::string>& list, const std::string& title, int top, int startItem,
                  int startRow) {
    const int bottom = top + 9;
    return ARRAYDSP(list, title, ".", top, 4, bottom, 71, startItem, startRow, true, {}, [=](dViewARRAY& view) {
        // Blanks go first, or a short key expression would leave the ends of a longer earlier one
        // on the row.
        QELMESG(std::string(67, ' '), bottom + 2, "center");
        QELMESG(trimBlanks(INDEXKEY(view.CurrentItem)), bottom + 2, "center,04,71");
        return DVIEW_MOUS(view, top, 4, bottom, 71);
    });
}

void G_INDEXCLO() {
    AreaSelection area(CURRENT_WI());
    showMessageLine(kClosingIndexes);
    // The same one-entry list goes to the window and to the engine, so the two agree that no index
    // is in use.
    const std::vector<std::string> none{std::string()};
    WININDEXFI(CURRENT_WI(), none);
    ATTACHINDE(none);
    // Gives the message up to a second on screen; a key ends the wait early.
    INKEY(1);
    if (std::shared_ptr<QelViewit> view = WINOBJ()) view->RefreshAll();
    clearMessageLine();
}

void G_INDEXORD() {
    const int r = MAXROW();
    // With r = 24 the list starts on row 8 and ends on row 17, and the key expression shows on row
    // 19.
    const int top = r / 2 - 4;
    ScreenStateGuard state;
    AreaSelection area(CURRENT_WI());
    {
        // This block closes before the view is refreshed, so the saved screen is back before the
        // view draws over it.
        ScreenRegion screen;
        SETCOLOR(POPUP_COLO());
        const std::vector<std::string> list = WININDEXFI();
        const int k = pickIndexFile(list, "Select file to make current controlling index", top);
        // Esc gives 0 and leaves the list and the controlling index alone; the view is refreshed
        // either way.
        if (k > 0) {
            const std::vector<std::string> reordered = indexListToFront(list, k);
            WININDEXFI(CURRENT_WI(), reordered);
            ATTACHINDE(reordered);
        }
    }
    if (std::shared_ptr<QelViewit> view = WINOBJ()) view->RefreshAll();
}

}  // namespace dovrel
