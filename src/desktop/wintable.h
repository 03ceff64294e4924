// The window table: nine window slots, the stacking order, the current
// window and the window-active flag.
//
// Window n shows the table of work area n. Each slot keeps the table's file
// name (upper case, trimmed; "" when the slot is free), its index file list
// (entry 1 controlling; a list of one empty text when none), its view
// object, colour, normal frame, view fields and view structure. The view
// object and colour survive a close; the view object is replaced at the next
// open of the slot.
//
// Accessors: called without a value they return the stored value, with one
// they store it and return the new value. Per-window accessors take the
// window number first; without it they use the current window. A window
// number outside 1..9 reads as a free slot and stores nothing.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dovrel {

class QelViewit;

inline constexpr int kWindowSlots = 9;

// One row of a view structure: a field the window shows.
struct ViewField {
    std::string name;
    char type = 'C';  // C N D L M
    int len = 0;
    int dec = 0;
    bool operator==(const ViewField&) const = default;
};

// The seven window-data fields of a slot.
struct WindowData {
    std::string fileName;                          // "" when the slot is free
    std::shared_ptr<QelViewit> view;               // null until the slot's first open
    std::string colour;                            // the window's colour specification
    int top = 0, left = 0, bottom = 0, right = 0;  // the normal frame
};

struct WindowRecord {
    std::vector<std::string> indexFiles{std::string()};
    WindowData data;
    std::vector<std::string> viewFields{std::string()};
    std::vector<ViewField> viewStruct;
};

using WindowTable = std::array<WindowRecord, kWindowSlots>;

// The whole table (slot n is element n - 1).
WindowTable& WINDOWS();
// Puts the table, stack, current window and active flag back to their
// initial values (start of a run; tests).
void resetWindows();
// The initial colour of window n ("" outside 1..9).
std::string defaultWindowColour(int n);

// Window stack: window numbers without repeats, the top (most recently
// activated) last.
const std::vector<int>& WIN_STACK();
const std::vector<int>& WIN_STACK(std::vector<int> stack);
// Moves n to the top of the stack (appends it when absent).
void WINSTACKUP(int n);

int CURRENT_WI();
int CURRENT_WI(int n);
bool WINDOW_ACT();
bool WINDOW_ACT(bool active);

// Per-window accessors.
std::vector<std::string> WININDEXFI();
std::vector<std::string> WININDEXFI(int n);
std::vector<std::string> WININDEXFI(int n, std::vector<std::string> files);

std::string WINFILENAM();
std::string WINFILENAM(int n);
std::string WINFILENAM(int n, const std::string& name);

std::shared_ptr<QelViewit> WINOBJ();
std::shared_ptr<QelViewit> WINOBJ(int n);
std::shared_ptr<QelViewit> WINOBJ(int n, std::shared_ptr<QelViewit> view);

std::string WINCOLOR();
std::string WINCOLOR(int n);
std::string WINCOLOR(int n, const std::string& colour);

int WINTOP();
int WINTOP(int n);
int WINTOP(int n, int row);
int WINLEFT();
int WINLEFT(int n);
int WINLEFT(int n, int col);
int WINBOTTOM();
int WINBOTTOM(int n);
int WINBOTTOM(int n, int row);
int WINRIGHT();
int WINRIGHT(int n);
int WINRIGHT(int n, int col);

std::vector<std::string> WINVIEWFIE();
std::vector<std::string> WINVIEWFIE(int n);
std::vector<std::string> WINVIEWFIE(int n, std::vector<std::string> lines);

std::vector<ViewField> WINVIEWSTR();
std::vector<ViewField> WINVIEWSTR(int n);
std::vector<ViewField> WINVIEWSTR(int n, std::vector<ViewField> fields);

// The fields window n shows, in display order: its view structure without
// the empty placeholder a free slot holds, or, when that leaves nothing and
// work area n holds a table, the table's own fields. This is the one place
// every reader of a window's chosen fields takes them from (the horizontal
// browse, the vertical record layout, the record editor, printing), so a
// change made with the field list reaches them all at once.
std::vector<ViewField> shownFields();
std::vector<ViewField> shownFields(int n);
// Sets the fields window n shows: its view structure and, built from it,
// its view fields lines (STRU_LOAD), in one step.
void setShownFields(int n, std::vector<ViewField> fields);

// Frees slot n as a close does: empty file name, index files and view
// fields a list of one empty text, view structure one empty entry; colour,
// frame and the old view object stay.
void clearWindowSlot(int n);

// The display lines the window record keeps for a view structure, one per
// field: the name padded to 10, two blanks, the type letter, two blanks, the
// length in 3 columns, two blanks, the decimals in 3 columns (23
// characters; a length above 999 takes the columns it needs instead of
// showing stars). An empty structure gives a list of one empty text.
std::vector<std::string> STRU_LOAD(const std::vector<ViewField>& structure);

// True when the view shows the horizontal layout (its UserSlot element 2 is
// empty or absent).
bool isHorizontalLayout(const QelViewit& view);

}  // namespace dovrel
