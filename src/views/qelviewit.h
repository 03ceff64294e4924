// QelViewit: the generic scrolling view every list, menu and table window
// is built on.
//
// A view is a rectangle of screen rows (the data area, TopRow..BottomRow by
// LeftColumn..RightColumn, inclusive) over a data source that can be stepped
// one item at a time in either direction. Six callbacks connect it to that
// source; the view keeps the cursor row, draws rows, moves the highlight
// bar, scrolls by single lines, pages, redraws the whole area and shows a
// seven-cell status indicator at (TopRow - 3, RightColumn - 6).
//
// Guarantees:
//  - The view keeps no copy of its rows: each row is drawn from the source
//    at the moment it is drawn, with the source positioned on that row's
//    item. Between calls the source stands on the item under the cursor.
//  - Moving costs at most a screenful of callbacks, never a walk over the
//    data: Up/Down redraw two rows and scroll at the edges; paging and the
//    full redraw visit at most one area height of items.
//  - A full redraw stops as soon as a key is waiting, leaves the cursor on
//    the right item and row, shows " WAIT! " and keeps Refresh set, so the
//    next Stabilize draws the area again.
//  - Once settled, CurrentRow == TopRow + RelativeRow (checkInvariants()).
//  - Every method is virtual and always called through the object, so a
//    base method that calls RefreshAll, HighLight or While reaches the
//    subclass's version.
//
// The default callbacks browse the table in whatever work area is selected
// when they run; a view over a particular area selects it in its callbacks.
// A view captures `this` in its default callbacks, so it is neither copied
// nor moved; owners hold it by pointer.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/value/value.h"

namespace dovrel {

// Status codes shown by the default status display.
inline constexpr int kStatusSettled = 0;   // "   ↑↓  "
inline constexpr int kStatusWait = 1;      // " WAIT! "
inline constexpr int kStatusTop = 2;       // " <TOP> "
inline constexpr int kStatusEnd = 3;       // " <END> "
inline constexpr int kStatusEmpty = 4;     // " Empty "
inline constexpr int kStatusWaitUp = 5;    // "WAIT ↑↑"
inline constexpr int kStatusWaitDown = 6;  // "WAIT ↓↓"

// The seven-cell text of a status code (code page 437), or "" for a code
// that shows nothing.
std::string statusText(int code);

// The inverse of a colour specification: its first two pairs exchanged
// ("W/B,N/W,N,N,W/N" -> "N/W,W/B,N,N,W/N"); a text with no second comma
// comes back unchanged.
std::string inverseColorOf(const std::string& color);

class QelViewit {
public:
    // A view over the data area top..bottom, left..right. StandardColor is
    // the colour setting current now, InverseColor its inverse; Refresh is
    // set so the first Activate or Stabilize draws the whole area.
    QelViewit(int top, int left, int bottom, int right);
    virtual ~QelViewit() = default;
    QelViewit(const QelViewit&) = delete;
    QelViewit& operator=(const QelViewit&) = delete;

    // ---- Read-only state (set only by the class and its subclasses) ----
    // True after a backward move fell short (the source is on its first
    // item); cleared by the next complete move.
    bool AtTop() const { return AtTop_; }
    // True after a forward move fell short (the source is on its last item).
    bool AtBottom() const { return AtBottom_; }

    // ---- Exported state: owners assign these directly ----
    int TopRow;
    int LeftColumn;
    int BottomRow;
    int RightColumn;
    // Styled view: every row, also one without a valid item, goes through
    // DataBlock; the area is not cleared before a full redraw and rows
    // below the last item are filler rows (DataBlock(false)).
    bool UseStyle = false;
    // A full redraw is pending.
    bool Refresh = true;
    // The cursor's row inside the data area, 0 = TopRow.
    int RelativeRow = 0;
    // Screen row of the cursor.
    int CurrentRow;
    // Status code shown by the default status display.
    int CurrentStatus = kStatusSettled;
    std::string StandardColor;  // ordinary rows
    std::string InverseColor;   // the highlight bar and status texts
    // The code page of the rows' text (DataBlock's): 437, the program's
    // own, unless the rows show a table's text in another code page.
    int TextCodePage = 437;

    // Produces the current item's row, written at (CurrentRow, LeftColumn)
    // in the row's colour; true = a row that shows an item, false = a
    // filler row of a styled view. The text should be exactly as wide as
    // the data area (it is neither padded nor cut). A callback that draws
    // the row itself returns "".
    std::function<std::string(bool)> DataBlock;
    // True while the source stands on a valid item; no side effects.
    // Default: neither BOF() nor EOF() in the selected work area.
    std::function<bool()> WhileBlock;
    // Shows the view's status; the code may be absent (= CurrentStatus).
    // Default: dvStatus.
    std::function<void(std::optional<int>)> StatusBlock;
    // Moves the source by up to n items (n < 0 backwards), never onto an
    // item for which WhileBlock is false, and returns the signed count
    // moved; 0 moves nothing. Default: dvSkip.
    std::function<int(int)> SkipBlock;
    // Put the source on its first / last item. Defaults: DBGOTOP() /
    // DBGOBOTTOM() in the selected work area.
    std::function<void()> GoTopBlock;
    std::function<void()> GoBottomBlock;
    // Optional pair: the source's position as a number, and putting the
    // source back on a position so taken. When both are set, a full redraw
    // returns to the cursor's item in one move instead of stepping back
    // over the rows drawn below it.
    std::function<long()> PositionBlock;
    std::function<void(long)> GoToBlock;
    // Bracket a full redraw with DISPBEGIN()/DISPEND().
    bool BufferedDisplay = false;
    // Free slot for the view's owner; the class never reads it.
    Value UserSlot;

    // ---- Movement: each redraws the cursor row without the bar first ----
    virtual QelViewit& Up(int count = 1);
    virtual QelViewit& Down(int count = 1);
    // Back one full area height, the cursor keeping its row.
    virtual QelViewit& PageUp();
    // Forward by the area height minus one: the old bottom row becomes the
    // new top row.
    virtual QelViewit& PageDown();
    // To the top / bottom row of the area.
    virtual QelViewit& Home();
    virtual QelViewit& End();
    virtual QelViewit& GoTop();
    // The last item is shown on the row the cursor was on.
    virtual QelViewit& GoBottom();

    // ---- Drawing ----
    // First full drawing (the row as for RefreshAll). QelMenu hides it on
    // purpose with an Activate of its own (a menu is shown through its
    // prompts); GCC reports that hiding here, at the hidden declaration, so
    // it is silenced here (clang reports it at QelMenu's, silenced there).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
    virtual QelViewit& Activate(std::optional<int> row = std::nullopt);
#pragma GCC diagnostic pop
    // Does nothing here; subclasses close what they opened.
    virtual void Terminate();
    // Evaluates WhileBlock.
    virtual bool While();
    // Redraws the cursor row with the bar (flag true) unless keys are
    // waiting; flag false draws nothing and empties the keyboard buffer.
    virtual QelViewit& RefreshCurrent(bool flag = true);
    // The full redraw. row absent keeps RelativeRow (held inside the area);
    // row given puts the cursor on that row (absolute value, capped at the
    // last row). Interruptible: stops when a key is waiting.
    virtual QelViewit& RefreshAll(std::optional<int> row = std::nullopt, bool interruptible = true);
    // RefreshAll(row) when Refresh is set; otherwise draws nothing and
    // returns nullptr.
    virtual QelViewit* Stabilize(std::optional<int> row = std::nullopt);
    // Redraws when pending, draws the bar and empties the keyboard buffer.
    virtual QelViewit& ForceStable(std::optional<int> row = std::nullopt);
    // The full redraw and the bar now, whatever keys are waiting, which
    // stay waiting (none is looked at): for a jump whose rows must be seen
    // before the next key is taken. Settled afterwards (Refresh off).
    QelViewit& DrawNow(std::optional<int> row = std::nullopt);
    virtual QelViewit& HighLight(bool flag = true);
    virtual QelViewit& DehighLight();
    // Calls StatusBlock with the code (absent = the current status).
    virtual void ShowStatus(std::optional<int> code = std::nullopt);
    // Esc, the arrows, Tab/Shift-Tab, Home, End, PgUp, PgDn, Ctrl-PgUp and
    // Ctrl-PgDn run their method and give true; any other key gives false.
    virtual bool StandardKeys(int key);
    // A key that is not a number is taken as 0 (handled by nothing).
    bool StandardKeysValue(const Value& key);

    // CurrentRow == TopRow + RelativeRow and the cursor inside the area.
    // Meant for assert() once the view has settled.
    bool checkInvariants() const;

protected:
    // Internal methods, replaceable by subclasses.
    // The default SkipBlock: steps records of the selected work area.
    virtual int dvSkip(int n);
    // The default StatusBlock: writes the status text of the code.
    virtual void dvStatus(std::optional<int> code);
    // Every move of the source by the class goes through here; it keeps
    // AtTop/AtBottom/CurrentStatus and asks for a realigning redraw when a
    // backward move meets the first item away from the top row.
    virtual int dvSkipblock(int n = 0);
    // Common ending of the movement methods.
    virtual void Settle();
    // The body of HighLight and RefreshCurrent, which stay separate methods
    // so that a subclass may replace one and keep the other.
    void drawCurrentBar(bool flag);
    // Draws the current item's row at CurrentRow (blanks when the source
    // has no valid item in a plain view).
    virtual QelViewit& DisplayData(bool flag = true);

    bool AtTop_ = false;
    bool AtBottom_ = false;

private:
    // With PositionBlock and GoToBlock: the position of the item the bottom
    // row shows (kept by full redraws and by scrolling Down, dropped when
    // unknown), for the height it was taken at; and the position of the
    // item the next full redraw puts on the top row, when PageDown knows it.
    std::optional<long> bottomItem_;
    int bottomItemHeight_ = -1;
    std::optional<long> topItem_;
    // DrawNow is drawing: keys waiting neither cut the redraw short nor
    // hide the bar.
    bool drawingNow_ = false;
    // A key is waiting (polls the terminal once); false while DrawNow draws.
    bool keyWaiting() const;
};

}  // namespace dovrel
