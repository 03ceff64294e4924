// The window table, the window stack, the current window and the
// window-active flag: module state reached only through these accessors.
#include "desktop/wintable.h"

#include <algorithm>
#include <cstdio>

#include "platform/table/workarea.h"
#include "views/qelviewit.h"

namespace dovrel {

namespace {

// A slot's fixed starting values. The kInitial rows fill it by position, so the order colour, top,
// left, bottom, right must match the rows.
struct InitialWindow {
    const char* colour;
    int top, left, bottom, right;
};

// Window 1 is the large first window; 2..9 cascade one row down and one
// column right per number.
constexpr InitialWindow kInitial[kWindowSlots] = {
    {"W+/B,GR+/RB,,,W+/B", 4, 2, 20, 75}, {"N/W,W+/R,,,N/W", 3, 1, 16, 72},    {"N/BG,W+/R,,,W+/B", 4, 2, 17, 73},
    {"N/GR,W+/RB,,,N/BR", 5, 3, 18, 74},  {"N/G,R+/RB,,,N/W", 6, 4, 19, 75},   {"G+/B,W+/R,,,W+/B", 7, 5, 20, 76},
    {"GR/W,GR+/RB,,,N/W", 8, 6, 21, 77},  {"GR+/B,W+/R,,,W+/B", 9, 7, 22, 78}, {"R/W,GR+/RB,,,N/W", 10, 8, 23, 79},
};

// Only colour and frame are copied in; the other fields keep their WindowRecord defaults: no file
// name, a null view, lists of one empty text and a view structure with no entries at all.
// clearWindowSlot leaves one blank entry there instead, and shownFields treats both the same.
WindowTable makeInitialTable() {
    WindowTable t;
    for (int i = 0; i < kWindowSlots; ++i) {
        WindowRecord& r = t[static_cast<size_t>(i)];
        r.data.colour = kInitial[i].colour;
        r.data.top = kInitial[i].top;
        r.data.left = kInitial[i].left;
        r.data.bottom = kInitial[i].bottom;
        r.data.right = kInitial[i].right;
    }
    return t;
}

WindowTable gTable = makeInitialTable();
std::vector<int> gStack;
int gCurrent = 1;
bool gActive = false;

bool valid(int n) { return n >= 1 && n <= kWindowSlots; }
// The accessors' single range check and the step from window number to element: rec(9) is element
// 8, while rec(0) and rec(10) are null. On null a reader returns a free slot's value and a setter
// hands its argument back unstored.
WindowRecord* rec(int n) { return valid(n) ? &gTable[static_cast<size_t>(n - 1)] : nullptr; }

}  // namespace

WindowTable& WINDOWS() { return gTable; }

// Assigning the fresh table also drops the slots' shared references to their views; a view lives
// on only if something else still holds it.
void resetWindows() {
    gTable = makeInitialTable();
    gStack.clear();
    gCurrent = 1;
    gActive = false;
}

// Read from kInitial, not gTable, so a colour stored with WINCOLOR does not change the answer.
std::string defaultWindowColour(int n) { return valid(n) ? kInitial[n - 1].colour : ""; }

const std::vector<int>& WIN_STACK() { return gStack; }
// The list is taken as given, so the caller must keep it free of repeats: WINSTACKUP removes only
// the first match. The returned reference is to the live stack and shows later changes.
const std::vector<int>& WIN_STACK(std::vector<int> stack) {
    gStack = std::move(stack);
    return gStack;
}

// Erasing before appending keeps each number single: with 1, 2, 3 on the stack, raising 1 gives 2,
// 3, 1. The current window and the active flag are not touched.
void WINSTACKUP(int n) {
    auto it = std::find(gStack.begin(), gStack.end(), n);
    if (it != gStack.end()) gStack.erase(it);
    gStack.push_back(n);
}

int CURRENT_WI() { return gCurrent; }
// Stores n without a range check and leaves the stack alone. With a number outside 1..9 here, the
// accessors called without a window number read a free slot.
int CURRENT_WI(int n) { return gCurrent = n; }
bool WINDOW_ACT() { return gActive; }
bool WINDOW_ACT(bool active) { return gActive = active; }

std::vector<std::string> WININDEXFI() { return WININDEXFI(gCurrent); }
std::vector<std::string> WININDEXFI(int n) {
    const WindowRecord* r = rec(n);
    return r ? r->indexFiles : std::vector<std::string>{std::string()};
}
std::vector<std::string> WININDEXFI(int n, std::vector<std::string> files) {
    WindowRecord* r = rec(n);
    if (!r) return files;
    r->indexFiles = std::move(files);
    return r->indexFiles;
}

std::string WINFILENAM() { return WINFILENAM(gCurrent); }
std::string WINFILENAM(int n) {
    const WindowRecord* r = rec(n);
    return r ? r->data.fileName : std::string();
}
// The name is stored exactly as passed; upper case and trimming are up to the caller.
std::string WINFILENAM(int n, const std::string& name) {
    WindowRecord* r = rec(n);
    if (!r) return name;
    return r->data.fileName = name;
}

std::shared_ptr<QelViewit> WINOBJ() { return WINOBJ(gCurrent); }
std::shared_ptr<QelViewit> WINOBJ(int n) {
    const WindowRecord* r = rec(n);
    return r ? r->data.view : nullptr;
}
// The slot shares ownership of the view. Storing another one, or null, releases the old view,
// which is destroyed if this was its last reference.
std::shared_ptr<QelViewit> WINOBJ(int n, std::shared_ptr<QelViewit> view) {
    WindowRecord* r = rec(n);
    if (!r) return view;
    return r->data.view = std::move(view);
}

std::string WINCOLOR() { return WINCOLOR(gCurrent); }
std::string WINCOLOR(int n) {
    const WindowRecord* r = rec(n);
    return r ? r->data.colour : std::string();
}
std::string WINCOLOR(int n, const std::string& colour) {
    WindowRecord* r = rec(n);
    if (!r) return colour;
    return r->data.colour = colour;
}

// Generates the three overloads of one frame accessor: read current, read n, store in n. At the
// start WINTOP(2) gives 3, and WINTOP(0) gives 0. Edges are stored singly and not checked against
// each other.
#define DOVREL_WIN_INT(NAME, MEMBER)      \
    int NAME() { return NAME(gCurrent); } \
    int NAME(int n) {                     \
        const WindowRecord* r = rec(n);   \
        return r ? r->data.MEMBER : 0;    \
    }                                     \
    int NAME(int n, int v) {              \
        WindowRecord* r = rec(n);         \
        if (!r) return v;                 \
        return r->data.MEMBER = v;        \
    }
DOVREL_WIN_INT(WINTOP, top)
DOVREL_WIN_INT(WINLEFT, left)
DOVREL_WIN_INT(WINBOTTOM, bottom)
DOVREL_WIN_INT(WINRIGHT, right)
#undef DOVREL_WIN_INT

std::vector<std::string> WINVIEWFIE() { return WINVIEWFIE(gCurrent); }
std::vector<std::string> WINVIEWFIE(int n) {
    const WindowRecord* r = rec(n);
    return r ? r->viewFields : std::vector<std::string>{std::string()};
}
std::vector<std::string> WINVIEWFIE(int n, std::vector<std::string> lines) {
    WindowRecord* r = rec(n);
    if (!r) return lines;
    r->viewFields = std::move(lines);
    return r->viewFields;
}

std::vector<ViewField> WINVIEWSTR() { return WINVIEWSTR(gCurrent); }
std::vector<ViewField> WINVIEWSTR(int n) {
    const WindowRecord* r = rec(n);
    return r ? r->viewStruct : std::vector<ViewField>{};
}
// Replaces the structure alone; the display lines in viewFields stay as they were. Use
// setShownFields to keep the two in step.
std::vector<ViewField> WINVIEWSTR(int n, std::vector<ViewField> fields) {
    WindowRecord* r = rec(n);
    if (!r) return fields;
    r->viewStruct = std::move(fields);
    return r->viewStruct;
}

std::vector<ViewField> shownFields() { return shownFields(gCurrent); }
std::vector<ViewField> shownFields(int n) {
    std::vector<ViewField> out;
    // WINVIEWSTR returns a copy, so moving the entries out of it leaves the window table intact.
    for (ViewField& f : WINVIEWSTR(n))
        if (!f.name.empty()) out.push_back(std::move(f));
    // Reached when the structure is empty or holds only nameless entries. The range is tested
    // before n is used as a work area number.
    if (out.empty() && n >= 1 && n <= kWindowSlots)
        if (const WorkArea* area = workArea(n); area && area->used())
            for (const FieldSpec& f : area->structure()) out.push_back({f.name, f.type, f.len, f.dec});
    return out;
}

void setShownFields(int n, std::vector<ViewField> fields) {
    // The lines must be built first, because the next call moves the fields away.
    WINVIEWFIE(n, STRU_LOAD(fields));
    WINVIEWSTR(n, std::move(fields));
}

void clearWindowSlot(int n) {
    WindowRecord* r = rec(n);
    if (!r) return;
    r->data.fileName.clear();
    r->indexFiles = {std::string()};
    r->viewFields = {std::string()};
    // The empty name marks this entry as a placeholder, which shownFields skips.
    r->viewStruct = {ViewField{"", ' ', 0, 0}};
}

// CITY, type C, length 20 and 0 decimals gives CITY and six blanks, then the type, 20 and 0 in
// their columns, 23 characters in all. A name longer than 10 is cut. The buffer has room for two
// integers of any size.
std::vector<std::string> STRU_LOAD(const std::vector<ViewField>& structure) {
    std::vector<std::string> lines;
    for (const ViewField& f : structure) {
        char buf[64];
        std::string name = f.name.substr(0, 10);
        name.resize(10, ' ');
        std::snprintf(buf, sizeof buf, "  %c  %3d  %3d", f.type, f.len, f.dec);
        lines.push_back(name + buf);
    }
    if (lines.empty()) lines.emplace_back();
    return lines;
}

// Index 1 is the slot's second element. A missing array, a shorter one, nil, empty text or the
// number 0 all mean horizontal; non-empty text, a non-zero number or a value of any other kind
// does not.
bool isHorizontalLayout(const QelViewit& view) {
    const Value& slot = view.UserSlot;
    if (!slot.isArray() || !slot.arr || slot.arr->size() < 2) return true;
    const Value& e = (*slot.arr)[1];
    if (e.isNil()) return true;
    if (e.isChar()) return e.s.empty();
    if (e.isNum()) return e.n == 0;
    return false;
}

}  // namespace dovrel
