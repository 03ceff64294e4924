// The list views: dViewARRAY (a view over an array of texts, one text per
// row), ARRAYDSP (the modal list chooser with its box, title and footer
// dividers, scroll bar, quick letters and exit keys) and DVIEW_MOUS (the key
// reader of pick lists that turns mouse actions into keys).
//
// Guarantees:
//  - dViewARRAY never reads outside its array: an item number out of range
//    draws nothing, and an empty array never moves. Items are written as
//    they are (not padded), cut at the area's right column.
//  - ARRAYDSP restores the cursor shape on every return, also when a key
//    reader throws; it leaves its box on the screen unless it exploded it
//    (callers restore the screen).
//  - A key that starts no item changes nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "views/qelviewit.h"

namespace dovrel {

class dViewARRAY : public QelViewit {
public:
    // A plain (unstyled) view: a full redraw clears the area first and rows
    // below the last item stay blank. Items are written as they are.
    dViewARRAY(int top, int left, int bottom, int right, std::vector<std::string> items);

    // The items, one row each.
    std::vector<std::string> dView_Array;
    // Index (1-based) of the current item: the source position.
    int CurrentItem = 1;

    // Moves CurrentItem by up to n within 1..number of items and returns
    // the signed count moved.
    virtual int dvArraySkip(int n);
};

// Called with the list view before each key; returns a key code.
using ListKeyReader = std::function<int(dViewARRAY&)>;

// The modal list chooser. Returns the number of the chosen item (Enter or an
// exit key the view's StandardKeys does not handle), or 0 (Esc, or an empty
// list after one key). The list's data area is top..bottom, left..right;
// the box lies three rows above and below it and two columns left, three
// right. The start item is held to 1..number of items and the start row to
// 0..bottom - top. The default key reader waits for one key (QEL_K_WAIT(0)).
// The items' text is in code page itemCodePage (a table's, for its field
// names); the box, title and footer are the program's own text.
int ARRAYDSP(const std::vector<std::string>& items, const std::string& title = "", const std::string& footer = "",
             int top = 8, int left = 25, int bottom = 18, int right = 52, int startItem = 1, int startRow = 0,
             bool explode = false, const std::vector<int>& exitKeys = {}, ListKeyReader reader = {},
             int itemCodePage = 437);

// Reads one key or mouse event for a list view whose data area is
// top..bottom, left..right, with its scroll bar at column right + 2:
// a right click is Esc, a click on the highlighted line Enter, the scroll
// arrows and the rows just above and below the list Up and Down (also while
// the button is held), a click on another line moves the highlight there
// (and gives 0). The code returned is also LASTKEY().
int DVIEW_MOUS(QelViewit& view, int top, int left, int bottom, int right);

// A key reader for ARRAYDSP that calls DVIEW_MOUS for that area.
ListKeyReader mouseListReader(int top, int left, int bottom, int right);

// The skip block of a plain view over a list whose position is the number
// in its UserSlot: at most |n| steps in the direction of n, each undone and
// ending the walk when the view's While() turns false. Returns the signed
// number of steps made.
int SKIPPER(QelViewit& view, int n);

}  // namespace dovrel
