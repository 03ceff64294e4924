// G_FVIEW: the modal text viewer of the help texts and of any text file the
// user picks.
//
// The viewer shows the file read-only in a fixed box (rows 4..21, columns
// 3..74) with a vertical scroll bar that follows the byte position and a
// horizontal one that follows the pan position, both on the box's border,
// and a hint on the message line. It behaves as a pager: Up and Down scroll
// by one line, PgUp and PgDn by a page, Ctrl-PgUp and Ctrl-PgDn go to the
// first and last line; Left and Right pan by twice the pan step, Ctrl-Home
// and Ctrl-End to the edges. A left click on a scroll bar's end arrow
// scrolls or pans one step (repeating while held), the right button or Esc
// leaves. A key bound with SETKEY runs its block instead.
//
// Guarantees: the screen from row 2 to the last row, the colour, the
// cursor and the mouse's pause are given back, and the file is closed, on
// every way out (a missing file and a cancelled choice included). Only
// plain files are opened; a name that is no plain file gets the "Unable to
// Open File" box.
#pragma once

#include <optional>
#include <string>

namespace dovrel {

// Shows fileName in the viewer, titled title. lineLength and panStep are
// texts turned into numbers as VAL does ("100", "10"); absent they are 512
// and 10. An empty fileName (or one that does not open, when it is empty)
// lets the user pick a file, starting from "*.*"; the chosen name, blanks
// around it trimmed, is then also the title.
void G_FVIEW(const std::string& fileName, const std::string& title,
             const std::optional<std::string>& lineLength = std::nullopt,
             const std::optional<std::string>& panStep = std::nullopt);

// The text of the viewer's top-border tab for a title: " File Name: " and
// the title, its start cut off with "..." when the box is too narrow.
std::string fileViewTab(const std::string& title);

}  // namespace dovrel
