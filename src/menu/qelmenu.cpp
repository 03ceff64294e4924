// QelMenu: geometry, drawing, movement and the cascade reader of a pull-down.
//
// Every drawing routine here gives back the colour and cursor it found
// (ScreenStateGuard); the reader hides the mouse pointer before it changes
// the screen.
#include "menu/qelmenu.h"

#include <algorithm>

#include "menu/menucolor.h"
#include "menu/readerinput.h"
#include "platform/console/color.h"
#include "platform/console/input.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/console/settings.h"
#include "screen/box.h"
#include "screen/qelmouse.h"

namespace dovrel {

namespace {

// A coordinate the owner leaves out keeps the unset marker until Activate, which replaces it with
// a value derived from the prompts and the screen.
int geometryOr(std::optional<int> v) { return v.value_or(QelMenu::kUnsetGeometry); }

// Read from the settings at each call, so a change of setting takes effect at the next key even
// while a menu is open.
bool wrapOn() { return SET(kSetWrap).logic(); }
bool confirmOn() { return SET(kSetConfirm).logic(); }

// The message row (setting 36); 0 means there is no message line.
int messageRow() {
    SetValue v = SET(kSetMessage);
    // A setting that isn't numeric counts as 0, so row 0 itself can't serve as the message line.
    return v.isNum() ? static_cast<int>(v.num()) : 0;
}

constexpr unsigned char kCheckMark = 0xFB;
constexpr unsigned char kCascadeMark = 0x10;
constexpr unsigned char kArrowUp = 0x18;
constexpr unsigned char kArrowDown = 0x19;

}  // namespace

QelMenu::QelMenu(std::optional<int> top, std::optional<int> left, std::optional<int> bottom,
                 std::optional<int> right)
    : QelViewit(geometryOr(top), geometryOr(left), geometryOr(bottom), geometryOr(right)) {
    // The colours are worked out once, from the colour setting in force at construction; a later
    // SETCOLOR doesn't change them.
    const std::string spec = SETCOLOR();
    bordercolor = spec;
    lettercolor = menucolor::menuLetter(spec);
    grayedcolor = menucolor::grayed(spec);
    MessageColor = menucolor::pair(spec, 4);

    UseStyle = true;
    // These callbacks capture `this`, so they stay tied to this very object: a copied callback
    // would still drive the original menu.
    DataBlock = [this](bool draw) { return MenuLine(draw); };
    StatusBlock = [this](std::optional<int> status) { MenuStatus(status); };
    SkipBlock = [this](int n) { return MenuSkipper(n); };
    WhileBlock = [] { return true; };
    GoTopBlock = [] {};
    GoBottomBlock = [] {};
    MenuReader = [](QelMenu& m) { STANDARDRE(m); };
    // Answering false means an event the reader doesn't know is dropped and the loop goes on.
    // runCascade replaces this in a cascade with its parent's handler.
    ExceptBlock = [](QelMenu&) { return false; };
}

// ---- Building ---------------------------------------------------------------

QelMenu& QelMenu::AddPrompt(int id, std::string_view text, std::optional<bool> activeFlag, bool checked,
                            std::string message, std::shared_ptr<QelMenu> submenu) {
    prompts.emplace_back(id, text, activeFlag, checked, std::move(message), std::move(submenu));
    return *this;
}

// Identifier 0 and the inactive flag are what keep a separator out of reach: lookups reject 0,
// seekActive and KeySeek skip inactive prompts, and the reader refuses to choose either.
QelMenu& QelMenu::AddPromptLine() { return AddPrompt(0, kSeparatorText, false); }

// ---- Lookup -----------------------------------------------------------------

int QelMenu::FindId(int id, bool select) {
    if (id == 0) return 0;  // separators have no identity
    for (size_t i = 0; i < prompts.size(); ++i) {
        QelPrompt& p = prompts[i];
        int index = static_cast<int>(i) + 1;
        // A prompt's own identifier is tested before its cascade, and the first match in prompt
        // order wins if an identifier occurs twice.
        if (p.id == id) {
            if (select) cur = index;
            return index;
        }
        if (p.submenu) {
            // The result is this level's prompt that leads to the identifier, not the position
            // inside the cascade. If the identifier is third in the cascade of prompt 2, the inner
            // call gives 3 and this one returns 2; with select, the cascade's cur becomes 3 and
            // this menu's 2.
            int j = p.submenu->FindId(id, select);
            if (j != 0) {
                if (select) {
                    p.submenu->cur = j;
                    cur = index;
                }
                return index;
            }
        }
    }
    return 0;
}

// The prompt an accessor works on: the one holding the identifier (also
// inside a cascade), else the current one, or the last when cur is unset.
QelPrompt* QelMenu::addressed(std::optional<int> id) {
    if (id) {
        // Separators all share identifier 0, so 0 addresses none of them and the accessors give
        // their empty answers.
        if (*id == 0) return nullptr;
        for (QelPrompt& p : prompts) {
            if (p.id == *id) return &p;
            if (p.submenu) {
                if (QelPrompt* q = p.submenu->addressed(id)) return q;
            }
        }
        return nullptr;
    }
    // With no position chosen yet, this is the prompt added last, so an owner can adjust a prompt
    // right after AddPrompt without naming it.
    if (cur == kUnset) return prompts.empty() ? nullptr : &prompts.back();
    return current();
}

// Walks from this menu towards the identifier and answers false as soon as a prompt on the way is
// inactive. An active prompt inside the cascade of an inactive one therefore counts as inactive,
// as does an identifier that isn't found.
bool QelMenu::pathActive(int id) const {
    for (const QelPrompt& p : prompts) {
        if (p.id == id) return p.active;
        if (p.submenu && p.submenu->FindIdConst(id)) return p.active && p.submenu->pathActive(id);
    }
    return false;
}

// Tells only whether the identifier is somewhere below this menu; unlike FindId it can't move a
// position, which lets pathActive stay const.
bool QelMenu::FindIdConst(int id) const {
    if (id == 0) return false;
    for (const QelPrompt& p : prompts) {
        if (p.id == id) return true;
        if (p.submenu && p.submenu->FindIdConst(id)) return true;
    }
    return false;
}

int QelMenu::PromptId(std::optional<int> id, std::optional<int> value) {
    QelPrompt* p = addressed(id);
    if (!p) return 0;
    // Later lookups must use the new identifier. Setting it to 0 makes the prompt unreachable by
    // identifier, and the reader then refuses to choose it.
    if (value) p->id = *value;
    return p->id;
}

bool QelMenu::PromptActive(std::optional<int> id, std::optional<bool> value) {
    QelPrompt* p = addressed(id);
    if (!p) return false;
    // Writing changes and returns the prompt's own flag, whatever its parents are. With an
    // inactive parent, writing true returns true while reading the same identifier afterwards
    // returns false.
    if (value) {
        p->active = *value;
        return *value;
    }
    // Without an identifier only the prompt's own flag counts; the path is checked only when one
    // is given.
    return id ? pathActive(*id) : p->active;
}

bool QelMenu::PromptCheck(std::optional<int> id, std::optional<bool> value) {
    QelPrompt* p = addressed(id);
    if (!p) return false;
    if (value) p->checked = *value;
    return p->checked;
}

std::string QelMenu::PromptMessage(std::optional<int> id, std::optional<std::string> value) {
    QelPrompt* p = addressed(id);
    if (!p) return {};
    if (value) p->message = std::move(*value);
    return p->message;
}

std::shared_ptr<QelMenu> QelMenu::PromptSubMenu(std::optional<int> id,
                                                std::optional<std::shared_ptr<QelMenu>> value) {
    QelPrompt* p = addressed(id);
    if (!p) return nullptr;
    // The optional separates reading from detaching: an absent value leaves the cascade alone, a
    // null pointer passed as the value removes it.
    if (value) p->submenu = std::move(*value);
    return p->submenu;
}

// Returns 0 for an empty menu or one with no active prompt; clampCur later turns that 0 into 1 if
// there are prompts at all.
int QelMenu::firstActive() const {
    for (size_t i = 0; i < prompts.size(); ++i)
        if (prompts[i].active) return static_cast<int>(i) + 1;
    return 0;
}

// Looks at this menu only, not at its cascades, and ignores case. When two active prompts share a
// hot letter the first one wins.
int QelMenu::KeySeek(int key) const {
    unsigned char c = hotUpper(keyChar(key));
    if (c == 0) return 0;
    for (size_t i = 0; i < prompts.size(); ++i) {
        const QelPrompt& p = prompts[i];
        if (!p.isSeparator() && p.active && p.keypos > 0 && hotUpper(p.hotkey) == c)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

int QelMenu::MenuSelection() const {
    const QelPrompt* p = current();
    if (!p) return 0;
    // A prompt with a cascade never answers with its own identifier. If the cascade has no current
    // prompt the result is 0, which is how runCascade learns that the user left it without
    // choosing.
    if (p->submenu) return p->submenu->MenuSelection();
    return p->id;
}

int QelMenu::MenuChoice(std::optional<int> n, bool redraw) {
    if (n) {
        cur = *n;
        // The position is stored unchecked, but drawn only if it is valid and the menu is on
        // screen. The argument is the row offset inside the area: on rows 5 to 9, prompt 3 goes to
        // offset 2 and prompt 8 to offset 4, the bottom row.
        if (redraw && validIndex(cur) && screenSaved_) RefreshAll(std::min(BottomRow - TopRow, cur - 1));
    }
    return cur;
}

// ---- Showing ----------------------------------------------------------------

void QelMenu::clampCur() {
    int n = static_cast<int>(prompts.size());
    // An empty menu needs its own case, because std::clamp is undefined when its lower bound (1)
    // exceeds its upper bound (0).
    if (n == 0) {
        cur = 0;
        return;
    }
    // A 0, left by Esc or by an identifier that wasn't found, becomes 1 here, so the menu opens on
    // its first prompt.
    cur = std::clamp(cur, 1, n);
}

void QelMenu::saveUnder() {
    // While the menu is up, a second save would capture the menu itself, and Hide would then paint
    // it back instead of the background.
    if (screenSaved_) return;
    // The rectangle covers the frame and shadow, and is kept apart from the geometry because
    // owners may move TopRow or LeftColumn before Hide. An area of rows 5 to 9, columns 10 to 20
    // saves 4,9 to 10,21, or to 11,23 with a shadow.
    savedTop_ = TopRow - 1;
    savedLeft_ = LeftColumn - 1;
    savedBottom_ = BottomRow + (shadow ? 2 : 1);
    savedRight_ = RightColumn + (shadow ? 3 : 1);
    screen_ = SAVESCREEN(savedTop_, savedLeft_, savedBottom_, savedRight_);
    screenSaved_ = true;
}

void QelMenu::drawFrame() {
    ScreenStateGuard guard;
    SETCOLOR(bordercolor);
    Frame frame = borderText.empty() ? Frame(border) : Frame(borderText);
    winHandle_ =
        WINBOX(TopRow - 1, LeftColumn - 1, BottomRow + 1, RightColumn + 1, winDelay, frame, shadow, winExplode);
    // Taken after the frame is drawn, so these are the border cells that MenuStatus puts back when
    // a scroll arrow is no longer needed.
    st_ = SAVESCREEN(TopRow, RightColumn + 1, TopRow, RightColumn + 1);
    sb_ = SAVESCREEN(BottomRow, RightColumn + 1, BottomRow, RightColumn + 1);
    stSaved_ = true;
}

// The width follows from the longest text (a wider RightColumn set by the
// owner stays). Near the right edge the menu moves left, keeping its width,
// so that its frame and shadow end at the last column. Running this again
// on its own result changes nothing, so Show can run it too: the bar may
// have put LeftColumn back to its prompt's column since.
void QelMenu::fitColumns() {
    size_t longest = 0;
    for (const QelPrompt& p : prompts) longest = std::max(longest, p.text.size());
    if (LeftColumn < 1) LeftColumn = 1;
    // One column on each side of the text: the left one holds the check mark, the right one the
    // cascade mark. With LeftColumn 10 and a longest text of 8, the text fills columns 11 to 18
    // and RightColumn is 19.
    RightColumn = std::max(RightColumn, LeftColumn + static_cast<int>(longest) + 1);
    const int m = shadow ? 3 : 1;
    if (RightColumn > MAXCOL() - m) {
        // With MAXCOL 79 and a shadow (m = 3), columns 70 to 83 become 63 to 76: still 14 wide,
        // and the shadow ends at 79. LeftColumn must be computed first, since it uses the old
        // RightColumn.
        LeftColumn = LeftColumn - (RightColumn - MAXCOL()) - m;
        RightColumn = MAXCOL() - m;
        if (LeftColumn < 1) LeftColumn = 1;  // wider than the screen: cut on the right
    }
}

int QelMenu::Activate(std::optional<int> id, bool runReader) {
    const std::string callerColor = SETCOLOR();
    const int n = static_cast<int>(prompts.size());
    if (id)
        cur = FindId(*id);
    else if (cur == kUnset)
        cur = firstActive();
    clampCur();

    // From now on Show redraws the menu with the geometry settled here instead of coming back
    // through Activate.
    active_ = true;
    if (TopRow == kUnsetGeometry) TopRow = 1;
    if (LeftColumn == kUnsetGeometry) LeftColumn = 1;
    // Starting from 0 lets fitColumns take the width from the texts alone.
    if (RightColumn == kUnsetGeometry) RightColumn = 0;
    if (BottomRow == kUnsetGeometry) BottomRow = TopRow + n - 1;
    // The frame and shadow must stay on the screen, and the area holds at
    // least one row even for an empty menu.
    const int maxBottom = MAXROW() - (shadow ? 2 : 1);
    TopRow = std::clamp(TopRow, 1, std::max(1, maxBottom));
    // A menu too long for the screen gets a shorter area and scrolls. With MAXROW 24, a shadow and
    // TopRow 3, thirty prompts would end at row 32; the area stops at 22 and shows 20 of them.
    BottomRow = std::clamp(BottomRow, TopRow, std::max(TopRow, maxBottom));
    CurrentRow = TopRow;
    RelativeRow = cur < 1 ? 0 : std::min(BottomRow - TopRow, cur - 1);

    fitColumns();

    // The order matters: the columns must be final before the save, and the save must come before
    // the frame overwrites the background.
    saveUnder();
    drawFrame();
    SETCOLOR(StandardColor);
    QelViewit::Activate(std::nullopt);
    // Moves off an inactive first position. If Down finds no active prompt, cur stays where it is
    // and the reader refuses to choose it.
    if (const QelPrompt* p = current(); p && !p->active) Down();
    // The caller's colour is back before the reader starts, so the interactive loop runs under the
    // caller's setting.
    SETCOLOR(callerColor);
    if (runReader && MenuReader) MenuReader(*this);
    return MenuSelection();
}

int QelMenu::Show(std::optional<int> id) {
    // The first showing has to settle the geometry, so it goes through Activate, with the reader
    // switched off: Show only draws.
    if (!active_) return Activate(id, false);
    const std::string callerColor = SETCOLOR();
    fitColumns();
    saveUnder();
    drawFrame();
    if (id)
        cur = FindId(*id);
    else if (cur == kUnset)
        cur = firstActive();
    clampCur();
    RelativeRow = cur < 1 ? 0 : std::min(BottomRow - TopRow, cur - 1);
    CurrentRow = TopRow;
    SETCOLOR(StandardColor);
    RefreshAll();
    if (const QelPrompt* p = current(); p && !p->active) Down();
    HighLight(true);
    SETCOLOR(callerColor);
    return MenuSelection();
}

void QelMenu::clearMessage() {
    int r = messageRow();
    if (r == 0) return;
    videoScreen().fill(r, 0, r, MAXCOL(), ' ', menucolor::attrOf(MessageColor));
}

QelMenu& QelMenu::Hide() {
    clearMessage();
    // The cascade lies over this menu and its saved background contains parts of it, so it must be
    // restored first; the reverse order would paint pieces of this menu back onto the screen.
    if (QelPrompt* p = current(); p && p->submenu) p->submenu->Hide();
    if (screenSaved_) {
        if (winExplode && winHandle_) {
            IMPLODE(winHandle_);
            winHandle_.reset();
        } else {
            RESTSCREEN(savedTop_, savedLeft_, savedBottom_, savedRight_, screen_);
        }
        screen_.clear();
        // Makes a second Hide restore nothing, and lets the next saveUnder take a fresh
        // background.
        screenSaved_ = false;
    }
    return *this;
}

void QelMenu::Terminate() {
    // Gives up the menu's share in its cascades; with active_ cleared, the next Show starts again
    // through Activate.
    prompts.clear();
    active_ = false;
    QelViewit::Terminate();
}

// ---- Moving -----------------------------------------------------------------

// Index of the next active prompt from cur in direction step, wrapping once
// past an end when wrap is on; 0 when there is none.
int QelMenu::seekActive(int step) const {
    const int n = static_cast<int>(prompts.size());
    if (n == 0) return 0;
    // Without a valid position the search starts at the end it would enter from: the last prompt
    // going up, the first going down.
    int i = validIndex(cur) ? cur + step : (step < 0 ? n : 1);
    bool wrapped = false;
    // Ends after at most two passes, as wrapping is allowed once. With prompts 1 and 3 of 4 active
    // and cur at 3, stepping down runs past 4, restarts at 1 and returns 1. If only the current
    // prompt is active, wrapping returns cur itself.
    for (;;) {
        while (i >= 1 && i <= n && !prompts[i - 1].active) i += step;
        if (i >= 1 && i <= n) return i;
        if (wrapped || !wrapOn()) return 0;
        wrapped = true;
        i = step < 0 ? n : 1;
    }
}

QelViewit& QelMenu::Up(int) {
    int target = seekActive(-1);
    if (target == 0) return *this;
    // Must come before cur and CurrentRow change: MenuLine draws the prompt at cur on CurrentRow,
    // so afterwards the wrong line would lose its highlight.
    DehighLight();
    if (!validIndex(cur) || target > cur) {  // wrapped to the bottom
        if (static_cast<int>(prompts.size()) > rows()) {
            Refresh = true;
            RelativeRow = rows() - 1;
        } else {
            RelativeRow = target - 1;
        }
    } else if (target < cur) {
        // The distance includes the inactive prompts skipped over. From offset 1, a jump of 2
        // gives -1: the target lies above the visible part, so it takes the top row and the area
        // is redrawn.
        RelativeRow -= cur - target;
        if (RelativeRow < 0) {
            RelativeRow = 0;
            Refresh = true;
        }
    }
    cur = target;
    CurrentRow = TopRow + RelativeRow;
    if (Refresh)
        RefreshAll();
    else
        HighLight();
    return *this;
}

QelViewit& QelMenu::Down(int) {
    int target = seekActive(1);
    if (target == 0) return *this;
    DehighLight();
    if (!validIndex(cur) || target < cur) {  // wrapped to the top
        // Keeps the first prompt at the top when the target fits: target 3 in a five-row area goes
        // to offset 2, so prompts 1 to 5 show.
        RelativeRow = std::min(target - 1, rows() - 1);
        if (static_cast<int>(prompts.size()) > rows()) Refresh = true;
    } else if (target > cur) {
        // Skipped prompts count here too. In a four-row area, offset 3 plus a jump of 2 gives 5,
        // past the last offset; the target then takes the bottom row and the list scrolls.
        RelativeRow += target - cur;
        if (RelativeRow > BottomRow - TopRow) {
            RelativeRow = BottomRow - TopRow;
            Refresh = true;
        }
    }
    cur = target;
    CurrentRow = TopRow + RelativeRow;
    if (Refresh)
        RefreshAll();
    else
        HighLight();
    return *this;
}

// These four overrides leave the position and the screen alone; stepping goes through Up and Down,
// which pass over inactive prompts.
QelViewit& QelMenu::PageUp() { return *this; }
QelViewit& QelMenu::PageDown() { return *this; }
QelViewit& QelMenu::Home() { return *this; }
QelViewit& QelMenu::End() { return *this; }

QelViewit& QelMenu::HighLight(bool flag) {
    QelViewit::HighLight(flag);
    int r = messageRow();
    if (r != 0) {
        // Blanked first, since a shorter message would leave the tail of the previous one
        // standing.
        clearMessage();
        if (const QelPrompt* p = current()) {
            const unsigned char attr = menucolor::attrOf(MessageColor);
            if (SET(kSetMCenter).logic()) {
                // Centred in a field of 80 columns.
                std::string msg = p->message.substr(0, 80);
                // The cut to 80 above also keeps this unsigned subtraction from going below zero.
                // A message of 20 characters starts at column 30, one of 25 at column 27.
                int col = static_cast<int>(80 - msg.size()) / 2;
                videoScreen().write(r, col, msg, attr);
            } else {
                videoScreen().write(r, 0, p->message, attr);
            }
        }
    }
    return *this;
}

QelViewit& QelMenu::DehighLight() {
    QelViewit::DehighLight();
    clearMessage();
    return *this;
}

// ---- The base class's callbacks ---------------------------------------------

int QelMenu::MenuSkipper(int n) {
    const int count = static_cast<int>(prompts.size());
    int moved = 0;
    if (count == 0) return 0;
    if (!validIndex(cur)) cur = 1;
    // Steps over every prompt, inactive ones and separators included, because each takes up a row.
    // The signed count tells how far it really got: with 5 prompts and cur 4, a request for 3
    // returns 1, and -9 returns -3.
    while (n > 0 && cur < count) {
        ++cur;
        ++moved;
        --n;
    }
    while (n < 0 && cur > 1) {
        --cur;
        --moved;
        ++n;
    }
    return moved;
}

std::string QelMenu::MenuLine(bool draw) {
    CellScreen& scr = videoScreen();
    const unsigned char lineAttr = standardAttr();
    // Tells an ordinary line from a highlighted one by its colour, so that the hot letter gets its
    // own colour only on ordinary lines.
    const bool normalLine = lineAttr == menucolor::attrOf(StandardColor);
    const int r = CurrentRow;
    // Clears the full width first, which removes whatever the row showed before and leaves it
    // blank when there is nothing to draw.
    if (RightColumn >= LeftColumn) scr.fill(r, LeftColumn, r, RightColumn, ' ', lineAttr);
    const QelPrompt* p = current();
    if (!draw || !p) return {};
    // Text never runs past the right edge of the prompt area.
    auto put = [&](int col, std::string_view text, unsigned char attr) {
        int room = RightColumn - col + 1;
        if (room <= 0) return;
        scr.write(r, col, text.substr(0, static_cast<size_t>(room)), attr);
    };
    // Tested before the inactive case: a separator is inactive too and would otherwise be written
    // as grey text.
    if (p->isSeparator()) {
        if (RightColumn >= LeftColumn)
            scr.fill(r, LeftColumn, r, RightColumn, 0xC4, menucolor::attrOf(bordercolor));
        return {};
    }
    if (!p->active) {
        put(LeftColumn, " " + p->text, menucolor::attrOf(grayedcolor));
        return {};
    }
    put(LeftColumn + 1, p->text, lineAttr);
    // The text starts one column after LeftColumn and keypos counts from 1, so they add up
    // directly: LeftColumn 10 and keypos 3 give column 13, the third character.
    if (p->keypos > 0 && LeftColumn + p->keypos <= RightColumn)
        scr.put(r, LeftColumn + p->keypos, p->hotkey, normalLine ? menucolor::attrOf(lettercolor) : lineAttr);
    if (p->checked) scr.put(r, LeftColumn, kCheckMark, lineAttr);
    if (p->submenu) scr.put(r, RightColumn, kCascadeMark, lineAttr);
    return {};
}

void QelMenu::MenuStatus(std::optional<int> status) {
    const int code = status.value_or(CurrentStatus);
    // Before the first drawFrame there are no saved border cells to put back.
    if (code == kStatusWait || !stSaved_) return;
    const int n = static_cast<int>(prompts.size());
    const unsigned char attr = menucolor::attrOf(StandardColor);
    // The prompt on the top row: cur 8 at offset 3 means prompt 5 is on top. In a four-row area
    // the last one shown is then 8, so with 10 prompts both arrows appear.
    const int firstShown = cur - RelativeRow;
    if (firstShown != 1)
        videoScreen().put(TopRow, RightColumn + 1, kArrowUp, attr);
    else
        RESTSCREEN(TopRow, RightColumn + 1, TopRow, RightColumn + 1, st_);
    if (firstShown + (BottomRow - TopRow) < n)
        videoScreen().put(BottomRow, RightColumn + 1, kArrowDown, attr);
    else
        RESTSCREEN(BottomRow, RightColumn + 1, BottomRow, RightColumn + 1, sb_);
}

// ---- The reader -------------------------------------------------------------

// Opens the current prompt's cascade beside this menu and runs it. Returns
// true when this menu's reader must end (a choice or an exception).
bool QelMenu::runCascade() {
    QelPrompt* p = current();
    // This own reference keeps the cascade alive while its reader runs, even if a handler replaces
    // the prompt's submenu meanwhile.
    std::shared_ptr<QelMenu> sub = p->submenu;
    sub->MouseActive = MouseActive;
    sub->shadow = shadow;
    sub->ExceptBlock = ExceptBlock;
    sub->winExplode = winExplode;
    sub->winDelay = winDelay;
    // Leaves one row for the cascade's frame, which thus starts directly below the chosen prompt.
    sub->TopRow = CurrentRow + 2;
    sub->LeftColumn = RightColumn - 4;
    // The height is recomputed for the new top row, so a cascade opened from
    // another row never gets a stale bottom.
    sub->BottomRow = kUnsetGeometry;
    // Clears the flag a previous run may have left, which would otherwise end this menu's reader
    // too.
    sub->Exception = false;
    sub->Activate(std::nullopt);
    // Passing the flag up ends the readers level by level, and each of them then leaves the mouse
    // buttons uncleared.
    Exception = sub->Exception;
    if (Exception) return true;
    // After a choice the cascade stays on screen, and it goes when this menu's Hide reaches it; a
    // result of 0 means the user left it, so only the cascade closes and this menu carries on.
    if (sub->MenuSelection() != 0) return true;
    sub->Hide();
    return false;
}

// Returns nothing: the outcome stays in the menu. A cur of 0 means the user left, Exception means
// the handler ended the loop, and otherwise MenuSelection gives the choice.
void STANDARDRE(QelMenu& menu) {
    QelMouse& mouse = MOUSESYS();
    ReaderInput input(mouse, menu.MouseActive);
    // Before a wait the current prompt is highlighted, unless keys typed
    // ahead will move it at once.
    const std::function<void()> highlightUnlessTyped = [&] {
        if (NEXTKEY() == 0) menu.HighLight();
    };
    auto choose = [&]() -> bool {  // Enter on the current prompt; true ends the reader
        QelPrompt* p = menu.current();
        // Also covers clicks, which can land on a separator or an inactive prompt.
        if (!p || p->id == 0 || !p->active) return false;
        if (p->submenu) return menu.runCascade();
        return true;
    };
    for (;;) {
        bool handled = true;
        if (menu.Refresh) mouse.Hide();  // a pending redraw must not paint under the pointer
        menu.Stabilize();
        int key = 0, button = 0;
        // No event this turn: go round again so that Stabilize runs before the next wait.
        if (!input.next(key, button, highlightUnlessTyped)) continue;
        const int mr = mouse.Row(), mc = mouse.Column();
        const int n = static_cast<int>(menu.prompts.size());
        bool leave = false;
        if (key == kKeyUp || key == kKeyShiftTab) {
            mouse.Hide();
            menu.Up();
        } else if (key == kKeyDown || key == kKeyTab) {
            mouse.Hide();
            menu.Down();
        } else if (key == kKeyEsc || button == kMouseRight || key == kKeyAltAlone) {
            // Position 0 makes MenuSelection return 0, which a parent's runCascade reads as "left
            // without choosing".
            menu.cur = 0;
            leave = true;
        } else if (key == kKeyEnter) {
            leave = choose();
        } else if (button == kMouseLeft && mr >= menu.TopRow && mr <= menu.BottomRow && mc >= menu.LeftColumn &&
                   mc <= menu.RightColumn) {
            // A click on another row only moves the highlight there; choosing takes a fresh press
            // on the row already highlighted.
            if (mr != menu.CurrentRow) {
                if ((mr > menu.CurrentRow && !menu.AtBottom()) || (mr < menu.CurrentRow && !menu.AtTop())) {
                    mouse.Hide();
                    menu.DehighLight();
                    // The area may have more rows than prompts. With 4 prompts from row 4 on and
                    // cur 2 on row 5, a click on row 9 asks for prompt 6 and gets 4, on row 7.
                    int target = std::clamp(menu.cur + (mr - menu.CurrentRow), 1, std::max(1, n));
                    menu.RelativeRow += target - menu.cur;
                    menu.cur = target;
                    menu.CurrentRow = menu.TopRow + menu.RelativeRow;
                    menu.HighLight(true);
                }
            } else if (input.fresh()) {
                leave = choose();
            }
        } else if (button == kMouseLeft && n >= menu.BottomRow - menu.TopRow + 1 && mc == menu.RightColumn + 1 &&
                   (mr == menu.TopRow || mr == menu.BottomRow)) {
            mouse.Hide();
            if (mr == menu.TopRow)
                menu.Up();
            else
                menu.Down();
        } else if (key != 0) {
            int j = menu.KeySeek(key);
            if (j != 0) {
                menu.MenuChoice(j);
                // With confirmation on, the letter only moves the highlight and the user still has
                // to press Enter.
                if (!confirmOn()) {
                    mouse.ClearButtons();
                    input.enterNext();
                }
            } else {
                handled = false;
            }
        } else if (button != 0) {
            handled = false;
        }
        if (leave) break;
        // Only events that no branch above took get here. If the handler declines, the event is
        // dropped and the loop continues.
        if (!handled && menu.ExceptBlock && menu.ExceptBlock(menu)) {
            menu.Exception = true;
            break;
        }
    }
    // After an exception the buttons are left as they are, because the loop that takes over may
    // still have to act on the click.
    if (!menu.Exception) mouse.ClearButtons();
    mouse.Hide();
}

}  // namespace dovrel
