// G_VIEWCREA and the structure commands' registration.
#include "desktop/viewcrea.h"

#include "desktop/wintable.h"
#include "menu/appmenu.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "ui/registry.h"
#include "views/fieldlist.h"

namespace dovrel {

void G_VIEWCREA() {
    // The current window's own table: window n shows work area n, which is
    // the selected one whenever a command runs.
    const int n = CURRENT_WI();
    if (ALIAS(n).empty()) return;
    const WorkArea* area = workArea(n);
    if (!area) return;
    std::vector<FieldSpec> shown;
    for (const ViewField& f : shownFields(n)) shown.push_back({f.name, f.type, f.len, f.dec});
    const std::optional<std::vector<FieldSpec>> chosen = editFieldList(area->structure(), shown);
    if (!chosen) return;
    std::vector<ViewField> fields;
    for (const FieldSpec& f : *chosen) fields.push_back({f.name, f.type, f.len, f.dec});
    setShownFields(n, std::move(fields));
}

void registerStructureCommands() {
    registerCommand({.id = kCmdDisplayStructure,
                     .handler = [] { G_DISPSTRU(); },
                     .routine = "G_DISPSTRU",
                     .dispatch = Dispatch::Greyed});
    registerCommand({.id = kCmdFieldList,
                     .handler = [] { G_VIEWCREA(); },
                     .routine = "G_VIEWCREA",
                     .dispatch = Dispatch::Greyed,
                     .opensWindow = true});
}

}  // namespace dovrel
