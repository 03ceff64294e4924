// QelBar: layout and drawing of the menu bar, the events it claims
// (findkey), and its interactive loop (STANDARDRE) that drives the open
// pull-down and the cascades.
#include "menu/qelbar.h"

#include <algorithm>

#include "menu/menucolor.h"
#include "menu/qelmenu.h"
#include "menu/readerinput.h"
#include "platform/console/color.h"
#include "platform/console/input.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/console/settings.h"
#include "screen/qelmouse.h"

namespace dovrel {

namespace {

// Read at each call, so a change of the wrap setting takes effect on the next key, even while the
// bar's loop is running.
bool wrapOn() { return SET(kSetWrap).logic(); }
bool confirmOn() { return SET(kSetConfirm).logic(); }

// Depth first: a menu is passed before the menus below it. The recursion ends only where a prompt
// has no submenu, so a menu must not appear among its own descendants.
void searchMenu(QelMenu& menu, const std::function<void(QelBar*, QelMenu*)>& fn) {
    fn(nullptr, &menu);
    for (QelPrompt& p : menu.prompts)
        if (p.submenu) searchMenu(*p.submenu, fn);
}

}  // namespace

// Both cases of a letter give the same Alt code: 'f' becomes 'F' and reads entry 5 of the table.
// Other characters come back as their own value, so a hot '1' is matched by key value 49.
int LETTERASAL(unsigned char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<unsigned char>(letter - 'a' + 'A');
    if (letter >= 'A' && letter <= 'Z') return kAltLetterCodes[letter - 'A'];
    return letter;
}

// The colours are derived once, from the setting current at construction; a later SETCOLOR does
// not reach an existing bar. The two callbacks are defaults that a caller may replace: BarReader
// runs the loop, and ExceptBlock gets the events the loop has no use for.
QelBar::QelBar(int row_) : row(row_) {
    const std::string spec = SETCOLOR();
    StandardColor = spec;
    InverseColor = menucolor::barInverse(spec);
    LetterColor = menucolor::barLetter(spec);
    GrayedColor = menucolor::grayed(spec);
    BarReader = [](QelBar& bar) { STANDARDRE(bar); };
    ExceptBlock = [](QelBar& bar) { return GX(bar, false); };
}

// Positions are 1-based, so i reads element i - 1. Null stands both for a position outside the bar
// and for a prompt without a pull-down; callers test only the pointer.
QelMenu* QelBar::menuOf(int i) const { return valid(i) ? prompts[i - 1].submenu.get() : nullptr; }

// ---- Building ---------------------------------------------------------------

QelBar& QelBar::AddMenuPrompt(int id, std::string_view text, std::optional<bool> active, bool checked,
                              std::string message, std::shared_ptr<QelMenu> submenu) {
    if (submenu) submenu->UseStyle = true;
    prompts.emplace_back(id, text, active, checked, std::move(message), std::move(submenu));
    // A placeholder until DehighLight lays out the whole bar. A prompt added after the layout
    // keeps column 0 until Display forces a new one.
    promptColumns.push_back(0);
    const QelPrompt& p = prompts.back();
    // A prompt without a hot letter still gets an entry, which keeps the list in step with the
    // prompts. The 0 never matches, as isActivateKey and findkey both refuse key 0.
    ActivateKeys_.push_back(p.keypos > 0 ? LETTERASAL(p.hotkey) : 0);
    return *this;
}

// The pair holds the prompt's identifier, not its position, so the target may be added later. If
// one key is registered twice, findkey takes the first entry.
void QelBar::PromptQuickKey(int id, int key) { quickkeys_.emplace_back(id, key); }

// Does not touch the screen. Hide finds an open pull-down through cur and prompts, both reset
// here, so a visible bar has to be hidden first.
void QelBar::Terminate() {
    prompts.clear();
    promptColumns.clear();
    ActivateKeys_.clear();
    quickkeys_.clear();
    cur = kUnset;
    menusActive = false;
    colset_ = false;
}

// ---- Drawing ----------------------------------------------------------------

void QelBar::saveRow() {
    // Callers test screenSaved_ first: a second save would replace the original row with a picture
    // of the bar, and Hide would then bring back the bar.
    screen_ = SAVESCREEN(row, 0, row, MAXCOL());
    screenSaved_ = true;
}

// A greyed prompt is drawn in one colour, without marking its hot letter, since KeySeek would not
// accept that letter. keypos is 1-based: with the prompt at column 9 and keypos 3, the letter goes
// to column 11.
void QelBar::sayPrompt(int i) {
    if (!valid(i)) return;
    ScreenStateGuard guard;
    const QelPrompt& p = prompts[i - 1];
    const int col = promptColumns[i - 1];
    CellScreen& scr = videoScreen();
    if (!p.active) {
        scr.write(row, col, p.text, menucolor::attrOf(GrayedColor));
        return;
    }
    scr.write(row, col, p.text, standardAttr());
    if (p.keypos > 0) scr.put(row, col + p.keypos - 1, p.hotkey, menucolor::attrOf(LetterColor));
}

// Works in two ways. Without a valid layout it clears the row, assigns all columns and paints each
// prompt; afterwards it repaints only the prompt at cur. Code that moves the highlight must
// therefore call it before changing cur, or the old prompt stays highlighted.
void QelBar::DehighLight() {
    ScreenStateGuard guard;
    SETCOLOR(StandardColor);
    if (!colset_) {
        videoScreen().fill(row, 0, row, MAXCOL(), ' ', standardAttr());
        int col = 1;
        for (size_t i = 0; i < prompts.size(); ++i) {
            QelPrompt& p = prompts[i];
            if (p.submenu) {
                // TopRow is the row of the pull-down's first visible prompt, two below the bar: a
                // bar on row 1 gives 3. Setting it here means a pull-down has its place only after
                // the bar's layout.
                p.submenu->TopRow = row + 2;
                p.submenu->LeftColumn = col;
            }
            promptColumns[i] = col;
            sayPrompt(static_cast<int>(i) + 1);
            // With promptSpace 2 and texts of 6 and 4 characters, the prompts start at columns 1,
            // 9 and 15.
            col += promptSpace + static_cast<int>(p.text.size());
        }
        colset_ = true;
    } else {
        sayPrompt(cur);
    }
}

void QelBar::Highlight() {
    if (!valid(cur)) return;
    if (!colset_) DehighLight();  // the columns are known only once laid out
    // The whole text takes the inverse colour, hot letter included; DehighLight brings the
    // letter's own colour back.
    videoScreen().write(row, promptColumns[cur - 1], prompts[cur - 1].text, menucolor::attrOf(InverseColor));
}

void QelBar::Display() {
    if (!screenSaved_) saveRow();
    // Dropping the layout makes DehighLight redraw the full row, which picks up added prompts and
    // changed texts or active flags. No prompt is highlighted yet.
    colset_ = false;
    DehighLight();
}

// Closes in the reverse order of opening: the cascade, the pull-down, then the bar's row. Without
// a saved row there is nothing to restore, so a second call does nothing.
void QelBar::Hide() {
    if (!screenSaved_) return;
    if (QelMenu* m = menuOf(cur)) {
        if (QelPrompt* p = m->current(); p && p->submenu) p->submenu->Hide();
        if (menusActive) m->Hide();
    }
    RESTSCREEN(row, 0, row, MAXCOL(), screen_);
    screen_.clear();
    screenSaved_ = false;
    menusActive = false;
    colset_ = false;
}

// ---- Positions --------------------------------------------------------------

int QelBar::BarChoice(std::optional<int> n, bool redraw) {
    // The old prompt is repainted before cur changes, because DehighLight works on cur. A position
    // outside the bar, such as 0, is stored as given and leaves nothing highlighted. With redraw
    // false only the number changes.
    if (n) {
        if (redraw) DehighLight();
        cur = *n;
        if (valid(cur) && redraw) Highlight();
    }
    return cur;
}

int QelBar::BarSelection() const { return valid(cur) ? prompts[cur - 1].id : 0; }

int QelBar::MenuChoice(std::optional<int> n, bool redraw) {
    if (!valid(cur)) return 0;
    QelMenu* m = menuOf(cur);
    // A prompt without a pull-down has no inner position to set or report, so the bar's own
    // position is cleared instead, even when n is absent. MenuSelection gives 0 from then on.
    if (!m) {
        cur = 0;
        return 0;
    }
    return m->MenuChoice(n, redraw);
}

// This is what Activate returns. A pull-down answers for itself; a bar prompt without one counts
// as the choice and gives its own identifier. 0 means nothing was chosen.
int QelBar::MenuSelection() const {
    if (!valid(cur)) return 0;
    if (QelMenu* m = menuOf(cur)) return m->MenuSelection();
    return prompts[cur - 1].id;
}

// Searches leftwards for an active prompt. With 4 prompts, cur 2, prompt 1 greyed and wrap on, i
// goes 1, 0, then 4, and the bar lands on 4. With wrap off the search stops at the edge and cur
// stays 2.
void QelBar::Left() {
    const int n = static_cast<int>(prompts.size());
    if (n == 0) return;
    int i;
    if (cur < 1) {
        if (!wrapOn()) return;
        // One past the end, because the loop steps before it tests: the first prompt tried is n.
        i = n + 1;
    } else if (cur > n) {
        i = n + 1;
    } else {
        DehighLight();
        i = cur;
    }
    // At most one full turn: a bar with no active prompt keeps its position.
    for (int steps = 0; steps < n; ++steps) {
        --i;
        if (i < 1) {
            if (!wrapOn()) break;  // wrap off: stay where we were
            i = n;
        }
        if (prompts[i - 1].active) {
            cur = i;
            break;
        }
    }
    // Also needed when no move was made, since DehighLight has already taken the highlight off the
    // current prompt.
    Highlight();
}

// The mirror of Left. From before the first prompt it enters at prompt 1 whatever the wrap
// setting; from beyond the last it needs wrap on. With 4 prompts, cur 4 and wrap on, i becomes 5
// and then 1.
void QelBar::Right() {
    const int n = static_cast<int>(prompts.size());
    if (n == 0) return;
    int i;
    if (cur < 1) {
        i = 0;
    } else if (cur > n) {
        if (!wrapOn()) return;
        i = 0;
    } else {
        DehighLight();
        i = cur;
    }
    for (int steps = 0; steps < n; ++steps) {
        ++i;
        if (i > n) {
            if (!wrapOn()) break;
            i = 1;
        }
        if (prompts[i - 1].active) {
            cur = i;
            break;
        }
    }
    Highlight();
}

// ---- Prompt accessors -------------------------------------------------------

namespace {
// Looks on the bar itself only; the accessors go on to the pull-downs when this gives null. The
// pointer leads into the vector, so it must not be kept across AddMenuPrompt.
template <class Prompt>
Prompt* barPrompt(std::vector<Prompt>& prompts, std::optional<int> id, int cur) {
    const int n = static_cast<int>(prompts.size());
    if (id) {
        // Separators carry identifier 0, so a search for 0 must find nothing rather than the first
        // separator.
        for (Prompt& p : prompts)
            if (p.id == *id && *id != 0) return &p;
        return nullptr;
    }
    // Before a position is set, a call without an identifier means the prompt added last.
    if (cur == QelBar::kUnset) return n ? &prompts.back() : nullptr;
    return (cur >= 1 && cur <= n) ? &prompts[cur - 1] : nullptr;
}
}  // namespace

int QelBar::PromptId(std::optional<int> id, std::optional<int> value) {
    if (QelPrompt* p = barPrompt(prompts, id, cur)) {
        if (value) p->id = *value;
        return p->id;
    }
    if (!id) return 0;
    for (QelPrompt& p : prompts)
        if (p.submenu)
            if (int r = p.submenu->PromptId(id, value)) return r;
    return 0;
}

// False has several meanings: the prompt is greyed, it is unknown, or its bar prompt is greyed.
// findkey relies on this to refuse a quick key whose path is blocked.
bool QelBar::PromptActive(std::optional<int> id, std::optional<bool> value) {
    if (QelPrompt* p = barPrompt(prompts, id, cur)) {
        if (value) p->active = *value;
        return p->active;
    }
    if (!id) return false;
    // Only the pull-downs of active bar prompts are asked: nothing under a
    // greyed bar prompt can be chosen.
    for (QelPrompt& p : prompts)
        if (p.active && p.submenu && p.submenu->PromptActive(id, value)) return true;
    return false;
}

bool QelBar::PromptCheck(std::optional<int> id, std::optional<bool> value) {
    if (QelPrompt* p = barPrompt(prompts, id, cur)) {
        if (value) p->checked = *value;
        return p->checked;
    }
    if (!id) return false;
    for (QelPrompt& p : prompts)
        if (p.submenu && p.submenu->PromptCheck(id, value)) return true;
    return false;
}

std::string QelBar::PromptMessage(std::optional<int> id, std::optional<std::string> value) {
    if (QelPrompt* p = barPrompt(prompts, id, cur)) {
        if (value) p->message = *value;
        return p->message;
    }
    if (!id) return {};
    // FindId is asked first because an empty message is a valid answer and could not be told from
    // "not here".
    for (QelPrompt& p : prompts)
        if (p.submenu && p.submenu->FindId(*id) != 0) return p.submenu->PromptMessage(id, value);
    return {};
}

std::shared_ptr<QelMenu> QelBar::PromptSubMenu(std::optional<int> id,
                                               std::optional<std::shared_ptr<QelMenu>> value) {
    // The outer optional tells reading from writing: an absent value reads, while a present null
    // pointer removes the pull-down. A pull-down set here gets its row and column at the next full
    // layout.
    if (QelPrompt* p = barPrompt(prompts, id, cur)) {
        if (value) p->submenu = *value;
        return p->submenu;
    }
    if (!id) return nullptr;
    for (QelPrompt& p : prompts)
        if (p.submenu && p.submenu->FindId(*id) != 0) return p.submenu->PromptSubMenu(id, value);
    return nullptr;
}

// ---- Keys -------------------------------------------------------------------

bool QelBar::isActivateKey(int key) const {
    return key != 0 && std::find(ActivateKeys_.begin(), ActivateKeys_.end(), key) != ActivateKeys_.end();
}

bool QelBar::isQuickKey(int key) const {
    return std::any_of(quickkeys_.begin(), quickkeys_.end(), [key](const auto& q) { return q.second == key; });
}

// Gives the 1-based position of the first active prompt with that hot letter, in either case, or
// 0. When two active prompts share a letter, only the first can be reached by it.
int QelBar::KeySeek(int key) const {
    unsigned char c = hotUpper(keyChar(key));
    if (c == 0) return 0;
    for (size_t i = 0; i < prompts.size(); ++i) {
        const QelPrompt& p = prompts[i];
        if (p.text != kSeparatorText && p.active && p.keypos > 0 && hotUpper(p.hotkey) == c)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

// The callback gets exactly one non-null argument per call: the bar first, then each menu at every
// depth.
void QelBar::BarUpdate(const std::function<void(QelBar*, QelMenu*)>& fn) {
    fn(this, nullptr);
    for (QelPrompt& p : prompts)
        if (p.submenu) searchMenu(*p.submenu, fn);
}

// ---- Events -----------------------------------------------------------------

void QelBar::openCurrent() {
    // Set even when the prompt has no pull-down: the bar is then in its open state, and the loop
    // shows the next pull-down it moves to.
    menusActive = true;
    if (QelMenu* m = menuOf(cur)) {
        m->MenuChoice(1, false);
        m->Show();
    }
}

// Returns true when the bar claims the event, with cur already moved to the prompt concerned. A
// pressed mouse button takes precedence, and the key is then not looked at.
bool QelBar::findkey(std::optional<int> key) {
    QelMouse& mouse = MOUSESYS();
    if (mouse.Button() != 0) {
        if (mouse.Row() != row) return false;
        int hit = 0;
        for (size_t i = 0; i < prompts.size() && !hit; ++i) {
            const int from = promptColumns[i];
            // The range is inclusive: a text of 4 characters at column 9 answers to columns 9 to
            // 12. The gaps between prompts belong to none.
            const int to = from + static_cast<int>(prompts[i].text.size()) - 1;
            if (mouse.Column() >= from && mouse.Column() <= to) hit = static_cast<int>(i) + 1;
        }
        // A greyed prompt opens nothing, so a greyed bar ignores clicks.
        if (hit == 0 || !prompts[hit - 1].active) return false;
        mouse.Hide();
        // The old prompt and its pull-down are both reached through cur, so they are put away
        // before cur takes the new position.
        DehighLight();
        if (QelMenu* m = menuOf(cur); m && menusActive) {
            m->Hide();
            MenuChoice(0, false);
        }
        cur = hit;
        Highlight();
        menusActive = true;
        if (QelMenu* m = menuOf(cur)) m->Show();
        mouse.Show();
        return true;
    }

    // Without a key argument, the key last read through the mouse service is tried.
    if (!key && mouse.Ascii() != 0) key = mouse.Ascii();
    if (!key) return false;
    const int k = *key;

    // Quick key: chooses its target directly when every prompt on the path
    // to it is active.
    auto quick = std::find_if(quickkeys_.begin(), quickkeys_.end(), [k](const auto& q) { return q.second == k; });
    if (quick != quickkeys_.end()) {
        const int target = quick->first;
        int owner = 0;
        for (size_t i = 0; i < prompts.size() && !owner; ++i)
            if (prompts[i].submenu && prompts[i].submenu->FindId(target) != 0) owner = static_cast<int>(i) + 1;
        // Checked before anything is drawn or moved, so a refused quick key leaves the bar as it
        // was.
        if (owner == 0 || !PromptActive(target)) return false;
        mouse.Hide();
        if (QelMenu* m = menuOf(cur); m && menusActive) m->Hide();
        DehighLight();
        mouse.Show();
        // Only the path is set, with no highlight and no pull-down shown: the choice is already
        // complete, and MenuSelection can read it from here.
        cur = owner;
        prompts[owner - 1].submenu->FindId(target, true);
        return true;
    }

    // Activation key: Alt alone highlights the first active prompt; the Alt
    // combination of a hot letter opens that prompt's pull-down.
    if (k == 0) return false;
    auto it = std::find(ActivateKeys_.begin(), ActivateKeys_.end(), k);
    if (it == ActivateKeys_.end()) return false;
    const int element = static_cast<int>(it - ActivateKeys_.begin());
    int target;
    bool open;
    if (element == 0) {
        target = 0;
        for (size_t i = 0; i < prompts.size() && !target; ++i)
            if (prompts[i].active) target = static_cast<int>(i) + 1;
        open = false;
    } else {
        // The position in ActivateKeys_ is used directly as the prompt's number; position 0 is the
        // one that only highlights.
        target = element;
        open = valid(target) && prompts[target - 1].active;
        if (!open) target = 0;
    }
    if (target == 0) {
        // Clears the inner position so that a choice left from earlier is not reported for this
        // key.
        MenuChoice(0, false);
        return false;
    }
    mouse.Hide();
    if (QelMenu* m = menuOf(cur); m && menusActive) m->Hide();
    DehighLight();
    menusActive = open;
    cur = target;
    Highlight();
    if (open) {
        if (QelMenu* m = menuOf(cur)) {
            m->MenuChoice(1, false);
            m->Show();
        }
    }
    mouse.Show();
    return true;
}

// Runs one selection and returns the chosen prompt's identifier, or 0. Called with a key or a
// pressed button, it first lets findkey decide whether the event belongs to the bar; called
// without either, it draws the bar and starts the loop.
int QelBar::Activate(std::optional<int> key) {
    ColorGuard keepColor;
    QelMouse& mouse = MOUSESYS();
    if (cur == kUnset) cur = 1;
    if (prompts.empty()) return 0;
    // A greyed bar claims nothing and draws nothing.
    if (std::none_of(prompts.begin(), prompts.end(), [](const QelPrompt& p) { return p.active; })) {
        for (QelPrompt& p : prompts)
            if (p.submenu) p.submenu->MenuChoice(0);
        cur = 0;
        return 0;
    }
    if (!screenSaved_) saveRow();

    const bool found = findkey(key);
    const bool button = mouse.Button() != 0;
    // An event arrived that the bar does not claim. Returning 0 at once, without entering the
    // loop, leaves it to the caller.
    if (!found && (key || button)) {
        MenuChoice(0, false);
        return 0;
    }
    // Esc leaves cur at 0, so a new activation starts again from the first prompt. The search
    // below always finds an active one, as a wholly greyed bar has returned already.
    if (!valid(cur)) cur = 1;
    if (!prompts[cur - 1].active) {
        for (size_t i = 0; i < prompts.size(); ++i)
            if (prompts[i].active) {
                cur = static_cast<int>(i) + 1;
                break;
            }
    }
    SETCOLOR(StandardColor);
    // With a key or button, findkey has already drawn the new state.
    if (!key && !button) {
        DehighLight();
        Highlight();
        if (QelMenu* m = menuOf(cur); m && menusActive) m->Show();
    }
    // A quick key has set the full path in findkey, so the loop is skipped and MenuSelection gives
    // the target directly.
    if (!(key && isQuickKey(*key))) {
        if (BarReader) BarReader(*this);
        if (QelMenu* m = menuOf(cur)) m->Hide();
        DehighLight();
    }
    mouse.Hide();
    return MenuSelection();
}

// ---- The loop ---------------------------------------------------------------

// Opens the open pull-down's current prompt's cascade from the bar's loop.
// Returns true when the loop must end (a choice, or a quick key that has set
// the path already); false to go on with the next turn.
bool QelBar::openCascade(QelMenu& menu, int) {
    // The caller has checked that the current prompt exists, is active and has a submenu; nothing
    // is tested again here.
    QelPrompt* p = menu.current();
    std::shared_ptr<QelMenu> sub = p->submenu;
    sub->MouseActive = MouseActive;
    sub->shadow = menu.shadow;
    sub->UseStyle = menu.UseStyle;
    // With the current prompt on row 5 and the pull-down's right edge at column 30, the cascade's
    // first prompt goes to row 7 and its left edge to column 26, overlapping the parent.
    sub->TopRow = menu.CurrentRow + 2;
    sub->BottomRow = QelMenu::kUnsetGeometry;
    sub->LeftColumn = menu.RightColumn - 4;
    sub->winExplode = winExplode;
    sub->winDelay = winDelay;
    // The cascade runs its own loop, so events meant for the bar must reach the bar through this
    // hook. Passing true ends the cascade on any event the bar claims.
    sub->ExceptBlock = [this](QelMenu&) { return GX(*this, true); };
    sub->Exception = false;
    sub->MenuChoice(1, false);
    sub->Activate(std::nullopt);
    if (isQuickKey(MOUSESYS().Ascii()) && sub->Exception) return true;
    // The bar claimed a click or an Alt key and findkey has already moved cur, so the bar's loop
    // goes on from the new position.
    if (sub->Exception) return false;
    // Left without a choice: the cascade closes and the parent's prompt is highlighted again.
    if (sub->MenuSelection() == 0) {
        sub->Hide();
        menu.HighLight();
        return false;
    }
    return true;
}

// Each turn brings the open pull-down up to date, reads one event and passes it to the first
// matching branch. A branch ends the loop through leave, or clears handled to offer the event to
// ExceptBlock. The result is not returned but left in the positions, where MenuSelection finds it.
void STANDARDRE(QelBar& bar) {
    QelMouse& mouse = MOUSESYS();
    bar.Exception = false;
    ReaderInput input(mouse, bar.MouseActive);
    // Taken once, so callbacks must not add or remove bar prompts while the loop runs.
    const int n = static_cast<int>(bar.prompts.size());
    for (;;) {
        bool handled = true;
        QelMenu* m = bar.menuOf(bar.cur);
        if (bar.menusActive && m && bar.prompts[bar.cur - 1].active) {
            // Catches a move made while no pull-down was open: after passing a bar prompt without
            // one, menusActive is still true and the next prompt's pull-down appears here.
            if (!m->active()) m->Show();
            if (m->Refresh) mouse.Hide();  // a pending redraw must not paint under the pointer
            m->Stabilize();
        }
        int key = 0, button = 0;
        if (!input.next(key, button)) continue;
        const int mr = mouse.Row(), mc = mouse.Column();
        const bool open = bar.menusActive && m != nullptr;
        bool leave = false;

        // Enter, or a click on the open pull-down's current prompt: a choice,
        // or its cascade.
        auto chooseInMenu = [&]() {
            // Separators (identifier 0) and greyed prompts are ignored; the event still counts as
            // handled, so ExceptBlock is not asked.
            QelPrompt* p = m->current();
            if (!p || p->id == 0 || !p->active) return;
            if (p->submenu)
                leave = bar.openCascade(*m, key);
            else
                leave = true;
        };

        if (key == kKeyUp) {
            if (open) {
                mouse.Hide();
                m->Up();
            }
        } else if (key == kKeyDown) {
            if (open) {
                mouse.Hide();
                m->Down();
            }
        } else if (key == kKeyEnter && bar.valid(bar.cur)) {
            if (m) {
                if (bar.menusActive) {
                    chooseInMenu();
                } else if (bar.prompts[bar.cur - 1].active) {
                    mouse.Hide();
                    bar.openCurrent();
                }
            } else if (bar.prompts[bar.cur - 1].active) {
                leave = true;
            }
        } else if (key == kKeyEsc || button == kMouseRight || key == kKeyAltAlone) {
            // Esc works in two steps. The first closes the open pull-down and stays on the bar;
            // the next clears both positions and leaves, so that Activate returns 0.
            if (!bar.valid(bar.cur)) {
                leave = true;
            } else if (open) {
                mouse.Hide();
                bar.menusActive = false;
                m->Hide();
            } else {
                if (m) m->MenuChoice(0);
                bar.BarChoice(0);
                leave = true;
            }
        } else if (key == kKeyLeft || key == kKeyRight) {
            const bool left = key == kKeyLeft;
            // At the edge with wrap off nothing happens at all; otherwise the open pull-down would
            // close and reopen at its first prompt.
            if (!(!wrapOn() && bar.cur == (left ? 1 : n))) {
                mouse.Hide();
                if (open) {
                    m->Hide();
                    if (left)
                        bar.Left();
                    else
                        bar.Right();
                    // cur has moved, so m still points to the old pull-down and the new one must
                    // be looked up.
                    if (QelMenu* m2 = bar.menuOf(bar.cur)) {
                        m2->MenuChoice(1, false);
                        m2->Show();
                    }
                } else if (left) {
                    bar.Left();
                } else {
                    bar.Right();
                }
            }
        } else if (button == kMouseLeft && mr == bar.row) {
            int hit = 0;
            for (int i = 0; i < n && !hit; ++i) {
                const int from = bar.promptColumns[i];
                const int to = from + static_cast<int>(bar.prompts[i].text.size()) - 1;
                if (bar.prompts[i].active && mc >= from && mc <= to) hit = i + 1;
            }
            if (hit != 0 && hit == bar.cur) {
                // Only a fresh press chooses or opens; a button event that is not fresh leaves the
                // current prompt alone.
                if (!m && input.fresh()) {
                    leave = true;
                } else if (m && !open && input.fresh()) {
                    mouse.Hide();
                    bar.openCurrent();
                }
            } else if (hit != 0) {
                mouse.Hide();
                if (open) m->Hide();
                bar.BarChoice(hit);
                QelMenu* hm = bar.menuOf(hit);
                if (!hm && input.fresh()) {
                    leave = true;
                } else if (hm && bar.menusActive) {
                    hm->MenuChoice(1, false);
                    hm->Show();
                }
            }
        } else if (button == kMouseLeft && open && mr >= m->TopRow && mr <= m->BottomRow && mc >= m->LeftColumn &&
                   mc <= m->RightColumn) {
            if (mr != m->CurrentRow) {
                mouse.Hide();
                m->DehighLight();
                const int count = static_cast<int>(m->prompts.size());
                // With TopRow 3, CurrentRow 5 and cur 3, a click on row 7 gives 5, or 4 if the
                // menu has only 4 prompts. The inner max keeps the upper limit from falling below
                // 1 for an empty menu.
                const int target = std::clamp(m->cur + (mr - m->CurrentRow), 1, std::max(1, count));
                // Moves by the clamped distance, not the clicked one, and must run before cur
                // changes. In the 4-prompt case RelativeRow goes from 2 to 3 and CurrentRow to 6,
                // the last prompt's row.
                m->RelativeRow += target - m->cur;
                m->cur = target;
                const int last = m->BottomRow - m->TopRow;
                if (m->RelativeRow > last)
                    m->RefreshAll(last);
                else if (m->RelativeRow < 0)
                    m->RefreshAll(0);
                m->CurrentRow = m->TopRow + m->RelativeRow;
                m->HighLight();
            } else if (input.fresh()) {
                // The row was already current, so pressing it chooses: a click elsewhere
                // highlights, and a fresh press on the same row confirms.
                chooseInMenu();
            }
        } else if (button == kMouseLeft && open &&
                   static_cast<int>(m->prompts.size()) >= m->BottomRow - m->TopRow + 1 &&
                   mc == m->RightColumn + 1 && (mr == m->TopRow || mr == m->BottomRow)) {
            // The cells beside the first and last rows, just right of the pull-down, act as scroll
            // arrows when there are at least as many prompts as rows.
            mouse.Hide();
            if (mr == m->TopRow)
                m->Up();
            else
                m->Down();
        } else if (key != 0) {
            if (open) {
                // While a pull-down is open only its own hot letters count; the bar's letters are
                // searched when none is open.
                const int j = m->KeySeek(key);
                if (j != 0) {
                    mouse.Hide();
                    m->MenuChoice(j);
                    if (!confirmOn()) {
                        mouse.ClearButtons();
                        // With confirm off the letter chooses at once. Sending an Enter through
                        // the next turn reuses chooseInMenu, so its checks and the cascades work
                        // the same way.
                        input.enterNext();
                    }
                } else {
                    handled = false;
                }
            } else {
                const int j = bar.KeySeek(key);
                if (j != 0) {
                    mouse.Hide();
                    bar.BarChoice(j);
                    if (!confirmOn()) bar.openCurrent();
                } else {
                    handled = false;
                }
            }
        } else if (button != 0) {
            handled = false;
        }
        if (leave) break;
        // By default this is GX, which returns true only for a quick key. For other events the bar
        // claims it returns false, and the loop goes on at the prompt findkey has set.
        if (!handled && bar.ExceptBlock && bar.ExceptBlock(bar)) {
            bar.Exception = true;
            break;
        }
    }
    // Activate takes a pressed button as a new event, so the press that ended this loop must not
    // remain.
    mouse.ClearButtons();
    mouse.Hide();
}

// findkey does the work, moving the bar and changing pull-downs; the result only says whether the
// calling loop must end. A quick key ends either loop, while other claimed events end only a
// cascade's.
bool GX(QelBar& bar, bool cascade) {
    const int key = MOUSESYS().Ascii();
    if (!bar.findkey(key)) return false;
    return bar.isQuickKey(key) || cascade;
}

}  // namespace dovrel
