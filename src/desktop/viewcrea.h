// The Field list command of a table window (G_VIEWCREA) and the structure
// commands' entries in the command registry.
//
// G_VIEWCREA runs the field list (views/fieldlist.h) over the selected
// table's fields, starting from the fields the current window shows, and on
// Save makes its result the window's shown fields (setShownFields). The main
// loop then rebuilds the window's browse (OPENWINDOW), starting at its first
// field. Esc, or deleting every entry, leaves the window as it was.
#pragma once

namespace dovrel {

// Command 1115; nothing without a table in the selected work area.
void G_VIEWCREA();

// Registers Display structure (1100) and Field list (1115).
void registerStructureCommands();

}  // namespace dovrel
