// Window navigation: cycling the current window by number, zooming it to
// the whole desktop and back, and moving or resizing it with the keyboard
// or by dragging with the mouse.
//
// A window's normal frame lives in the window table; what is shown is its
// view's data area, which zoom changes alone. Moving or resizing sets both,
// so a zoomed window that is moved or resized is not zoomed any more.
//
// Limits of a move or resize: the frame stays within rows 2 to MAXROW() - 1
// and columns 0 to MAXCOL(); its height (bottom - top) stays at least 6; its
// width (right - left) at least 21 by keyboard and 30 by mouse.
#pragma once

namespace dovrel {

class QelViewit;

// Makes the next / previous window (by number, wrapping) that holds a table
// current; with no other table open the current window is redrawn.
void WINNEXT();
void WINPREV();

// Toggles the current window between the whole desktop (frame rows 2 to
// MAXROW() - 1, all columns) and its normal frame.
void WINZOOM();
// True when a window is active and its view's data area differs from the
// data area of its normal frame.
bool ZOOMISFULL();

// Moves or resizes the current window interactively, then repaints the
// desktop.
void WINRESIZE();
// The interactive loop over a view's frame. Keys: arrows move the frame one
// cell, Shift-arrows (or Shift with 8, 2, 4, 6) move its bottom or right
// edge; Enter or Esc end (Esc keeps the changes). Mouse: a left press on the
// top row (away from the corners) drags the window, on a corner drags that
// corner; releasing the button ends; a right or both-button click ends; a
// press anywhere else ends. The view's data area and the current window's
// normal frame are both set to the result. Row 1 shows how to use it and is
// put back afterwards.
void RESIZEWIND(QelViewit& view);

}  // namespace dovrel
