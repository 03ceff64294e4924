// The Index menu's commands that change which indexes a window uses
// without building any: Close (G_INDEXCLO) and Change index order
// (G_INDEXORD, also Ctrl-H and Backspace).
//
// Close leaves the window with the one-empty-entry list and the table in
// natural record order. Change index order moves the chosen entry to the
// front, the entries before it shifting down one place and the others
// keeping theirs (C chosen from A, B, C, D gives C, A, B, D), so the chosen
// index controls.
#pragma once

#include <string>
#include <vector>

namespace dovrel {

inline constexpr const char* kClosingIndexes = "Closing Index files...";

// The list with entry k (1-based) moved to the front; out of range: the
// list as it is.
std::vector<std::string> indexListToFront(std::vector<std::string> list, int k);

// The pick list of a window's index files (ARRAYDSP, exploding, rows
// top..top+9, columns 4..71, footer "."), with the highlighted entry's key
// expression shown on the footer row. Returns the chosen entry, 0 on Esc.
int pickIndexFile(const std::vector<std::string>& list, const std::string& title, int top, int startItem = 1,
                  int startRow = 0);

void G_INDEXCLO();
void G_INDEXORD();

}  // namespace dovrel
