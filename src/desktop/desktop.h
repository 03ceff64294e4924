// Drawing the desktop's windows: active (the current window, double-topped
// frame, inside cleared and repainted) and inactive (single-line frame over
// the records), the repaint of the whole desktop and switching windows by
// number.
//
// Every drawing path has the window's own work area selected. Windows are
// numbered 1..9; window n shows work area n.
#pragma once

#include <optional>

namespace dovrel {

class QelViewit;

// The frame of a view: its data area grown by four rows at the top, one at
// the bottom and one column on each side.
struct FrameRect {
    int top, left, bottom, right;
};
FrameRect frameOfView(const QelViewit& view);

// Makes window n (default: current) current and draws it active.
void HIGHLIGHTW(std::optional<int> n = std::nullopt);
// Draws window n (default: current) inactive; nothing when its work area
// holds no table.
void DEHIGHLIGH(std::optional<int> n = std::nullopt);
// Draws the active frame and title for a view, pulling its data area up so
// the frame fits the screen.
void WINDOWFRAM(QelViewit& view);
// Repaints the desktop and every open window; the current window stays
// current and ends on top.
void SHOWDESKTO();
// Makes window n current when it holds a table; the window left is drawn
// inactive. Going to the current window redraws it.
void GOTOWIN(int n);
// Rebuilds every open window after a close: the stack is emptied, then each
// work area holding a table, in number order starting after the selected
// area (after 1 when the selected area is empty), is made current and built
// afresh by OPENWINDOW (ui/registry.h, runOpenWindow); the last one ends
// current and active.
void OPENDESKTO();

}  // namespace dovrel
