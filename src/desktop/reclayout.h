// Switching a table window between its two layouts: one record per row
// (the horizontal browse) and one field per row (the vertical record view).
//
// Both switches keep the current record and the window's frame: the data
// area the window shows when it is switched becomes its normal frame, and
// the new view is built over the same rectangle. The vertical layout starts
// on the first field and draws its separator row with the fill character of
// the browse it replaced; the horizontal layout starts again at the first
// field, as every rebuild of the browse does.
#pragma once

namespace dovrel {

// Vertical records (command 1138): the current window shows its current
// record one field per row. Nothing happens when the window shows no table
// or already shows the vertical layout.
void G_RECORD();
// Horizontal records (command 1139): the current window shows its table one
// record per row again. Nothing happens when it shows no table.
void G_BROWSE();

}  // namespace dovrel
