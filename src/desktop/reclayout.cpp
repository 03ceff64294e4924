// The two layout switches of a table window.
#include "desktop/reclayout.h"

#include <memory>

#include "desktop/dataopen.h"
#include "desktop/desktop.h"
#include "desktop/wintable.h"
#include "platform/console/color.h"
#include "platform/table/selectedarea.h"
#include "ui/utils.h"
#include "views/dviewdbf.h"
#include "views/recview.h"

namespace dovrel {

namespace {

// The window's frame taken from the data area its view shows now.
void keepFrame(int n, const QelViewit& view) {
    // Undoes the offsets that G_RECORD adds back: a data area from row 6 to row 20 is stored as
    // frame rows 2 to 21.
    WINTOP(n, view.TopRow - 4);
    WINLEFT(n, view.LeftColumn - 1);
    WINBOTTOM(n, view.BottomRow + 1);
    WINRIGHT(n, view.RightColumn + 1);
}

// Passed to the record view as a callback for window n, not as a finished list.
std::vector<FieldSpec> recordFields(int n) {
    std::vector<FieldSpec> out;
    for (const ViewField& f : shownFields(n)) out.push_back({f.name, f.type, f.len, f.dec});
    return out;
}

}  // namespace

void G_RECORD() {
    const int n = CURRENT_WI();
    std::shared_ptr<QelViewit> old = WINOBJ();
    if (!old || n < 1 || n > kWindowSlots || ALIAS(n).empty() || !isHorizontalLayout(*old)) return;
    const auto* browse = dynamic_cast<const dViewDBF*>(old.get());
    // A horizontal view that is not a dViewDBF has no Head to take over, so this fill character
    // stands in.
    const std::string head = browse ? browse->Head : std::string("\xCD");

    // Must come before the WINTOP to WINRIGHT reads below; a zoomed window thus keeps its zoomed
    // size as normal frame.
    keepFrame(n, *old);
    // WINDOWFRAM takes the title's window number from the selected area.
    DBSELECTAR(n);
    ColorGuard colour;
    SETCOLOR(WINCOLOR(n));
    Value title = Value::blockOf(blockOf([n] { return Value::chr(FILEBASE(WINFILENAM(n), ".DBF")); }));
    std::shared_ptr<dViewREC> view = makeRecordView(
        WINTOP(n) + 4, WINLEFT(n) + 1, WINBOTTOM(n) - 1, WINRIGHT(n) - 1, n, [n] { return recordFields(n); },
        title, head);
    WINOBJ(n, view);
    WINDOWFRAM(*view);
    view->Activate();
}

void G_BROWSE() {
    const int n = CURRENT_WI();
    std::shared_ptr<QelViewit> old = WINOBJ();
    // Unlike G_RECORD there is no layout test, so a horizontal browse is rebuilt too.
    if (!old || n < 1 || n > kWindowSlots || ALIAS(n).empty()) return;
    keepFrame(n, *old);
    OPENWINDOW();
}

}  // namespace dovrel
