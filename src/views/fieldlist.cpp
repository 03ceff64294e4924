// The structure display, the field-list editor and their display lines.
#include "views/fieldlist.h"

#include <algorithm>
#include <cstdio>

#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "screen/box.h"
#include "screen/qelmouse.h"
#include "ui/codepages.h"
#include "ui/display.h"
#include "ui/params.h"

namespace dovrel {

namespace {

// A number right-aligned in three columns, or as wide as it needs.
std::string num3(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%3d", n);
    return buf;
}

std::string name10(const std::string& name) {
    std::string s = name.substr(0, 10);
    s.resize(10, ' ');
    return s;
}

std::string blanks(size_t n) { return std::string(n, ' '); }

// name, type, length and decimals joined by `gap` blanks.
std::string fieldColumns(const FieldSpec& f, size_t gap) {
    return name10(f.name) + blanks(gap) + std::string(1, f.type) + blanks(gap) + num3(f.len) + blanks(gap) +
           num3(f.dec);
}

// The colour, the cursor and the whole screen, given back on every way out.
struct WholeScreenGuard {
    ScreenStateGuard state;
    ModalScreen screen;
};

// Rows of a list of `count` entries shown at once (at least none).
int shownRows(size_t count) { return std::max(0, std::min(MAXROW() - 14, static_cast<int>(count))); }

std::string centred(int left, int right) { return "center," + std::to_string(left) + "," + std::to_string(right); }

// The start row that keeps the current entry near the middle of an area of
// top..bottom: INT((bottom - top) / 2) once the entry lies beyond the
// middle, else the entry's own row. Near the end of the list the row moves
// down as far as needed for the entries to fill the area, so no blank rows
// stand below the last entry while entries are hidden above the first.
int startRowFor(int current, int count, int top, int bottom) {
    const double half = (bottom - top) / 2.0;
    const int row = current > half + 1 ? static_cast<int>(half) : current - 1;
    const int fill = (bottom - top + 1) - (count - current + 1);
    return std::min(std::max(row, fill), current - 1);
}

// One help-box zone: columns left + from .. left + to on a row, and its key.
struct Zone {
    int rowOffset;  // below the list's bottom row
    int from, to;   // relative to the list's left column
    int key;
};

// The key of the zone under a fresh click, else `key` unchanged; the result
// becomes LASTKEY().
int zoneKey(const Zone* zones, size_t count, int bottom, int left, int key, bool fresh) {
    QelMouse& mouse = MOUSESYS();
    if (fresh && mouse.Button() != 0) {
        for (size_t i = 0; i < count; ++i) {
            const Zone& z = zones[i];
            if (mouse.Row() == bottom + z.rowOffset && mouse.Column() >= left + z.from &&
                mouse.Column() <= left + z.to) {
                key = z.key;
                break;
            }
        }
    }
    setLastKey(key);
    return key;
}

// DVIEW_MOUS for the area, then `second` with the key it read and whether
// the event was a fresh one (not a button still held from the last event).
template <class Second>
ListKeyReader twoStageReader(int top, int left, int bottom, int right, Second second) {
    return [=](dViewARRAY& view) {
        QelMouse& mouse = MOUSESYS();
        const bool fresh = !(mouse.Button() != 0 && mouse.ButtonHold(mouse.Button()));
        const int key = DVIEW_MOUS(view, top, left, bottom, right);
        return second(view, top, left, bottom, right, key, fresh);
    };
}

bool isAddKey(int key) { return key == 'A' || key == 'a'; }

}  // namespace

// ---- display lines ---------------------------------------------------------

std::string structureLine(const FieldSpec& f) { return " " + fieldColumns(f, 5) + " "; }
std::string fieldListLine(const FieldSpec& f) { return blanks(7) + fieldColumns(f, 4) + " "; }
std::string addingLine(const FieldSpec& f) { return " " + fieldColumns(f, 1) + " "; }

std::string SEQ(const std::vector<int>& marks, int entry) {
    auto it = std::find(marks.begin(), marks.end(), entry);
    if (it == marks.end()) return blanks(4);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%4d", static_cast<int>(it - marks.begin()) + 1);
    return buf;
}

// ---- the boxes and readers -------------------------------------------------

void SHOWSELECT(size_t count) {
    const int m = shownRows(count);
    WINBOX(3, 2, 8 + m, 46, std::nullopt, Frame(4), false, false);
    WINBOX(9 + m, 2, 12 + m, 46, std::nullopt, Frame(4), false, false);
    SHADOW(3, 2, 12 + m, 46);
    QELMESG(kFieldListHelp1, 10 + m, centred(3, 45));
    QELMESG(kFieldListHelp2, 11 + m, centred(3, 45));
}

int MENU1READE(QelViewit&, int, int left, int bottom, int, int key, bool fresh) {
    static constexpr Zone zones[] = {
        {5, 3, 9, 'A'},      {5, 12, 23, kKeyIns},   {5, 26, 37, kKeyDel},
        {6, 1, 11, kKeyEsc}, {6, 14, 27, kKeyEnter}, {6, 30, 39, kKeyF10},
    };
    return zoneKey(zones, std::size(zones), bottom, left, key, fresh);
}

int MENUREADER(QelViewit&, int, int left, int bottom, int, int key, bool fresh) {
    static constexpr Zone zones[] = {{5, -1, 9, kKeyEsc}, {5, 11, 24, kKeyEnter}};
    return zoneKey(zones, std::size(zones), bottom, left, key, fresh);
}

// ---- the structure display -------------------------------------------------

void G_DISPSTRU() {
    if (ALIAS().empty()) return;
    WholeScreenGuard guard;
    std::vector<std::string> lines;
    for (const FieldSpec& f : workArea(SELECT())->structure()) lines.push_back(structureLine(f));
    SETCOLOR(POPUP_COLO());
    const int t = static_cast<int>(MAXROW() / 2.0 - 4);
    ARRAYDSP(lines, kStructureTitle, kStructureFooter, t, 21, t + 9, 55, 1, 0, true, {},
             mouseListReader(t, 21, t + 9, 55), tableCodePage(SELECT()));
}

// ---- the field list's state --------------------------------------------------

FieldListState::FieldListState(std::vector<FieldSpec> tableFields, std::vector<FieldSpec> shown)
    : table_(std::move(tableFields)), entries_(std::move(shown)) {}

void FieldListState::setCurrent(int entry) { current_ = std::clamp(entry, 1, std::max(count(), 1)); }

bool FieldListState::isMarked(int entry) const {
    return std::find(marks_.begin(), marks_.end(), entry) != marks_.end();
}

void FieldListState::toggleMark(int entry) {
    if (entry < 1 || entry > count()) return;
    auto it = std::find(marks_.begin(), marks_.end(), entry);
    if (it != marks_.end())
        marks_.erase(it);
    else
        marks_.push_back(entry);
}

void FieldListState::append(int field) {
    if (field < 1 || field > static_cast<int>(table_.size())) return;
    entries_.push_back(table_[static_cast<size_t>(field - 1)]);
    current_ = count();
}

void FieldListState::insert(int field) {
    if (field < 1 || field > static_cast<int>(table_.size())) return;
    const int at = std::clamp(current_, 1, count() + 1);
    entries_.insert(entries_.begin() + (at - 1), table_[static_cast<size_t>(field - 1)]);
    // Entries from `at` on moved down one place; their marks go with them.
    for (int& m : marks_)
        if (m >= at) ++m;
    current_ = at;
}

void FieldListState::remove() {
    if (entries_.empty()) return;
    const int at = current_;
    entries_.erase(entries_.begin() + (at - 1));
    marks_.erase(std::remove(marks_.begin(), marks_.end(), at), marks_.end());
    for (int& m : marks_)
        if (m > at) --m;
    setCurrent(at);
}

void FieldListState::chooserChose(int field) {
    chooser_ = std::clamp(field + 1, 1, std::max(static_cast<int>(table_.size()), 1));
}

std::string FieldListState::entryLine(int entry) const {
    const std::string line = fieldListLine(entries_[static_cast<size_t>(entry - 1)]);
    const bool marked = isMarked(entry);
    return SEQ(marks_, entry) + " " + (marked ? kMarkChar : ' ') + " " + line.substr(7);
}

std::vector<std::string> FieldListState::entryLines() const {
    std::vector<std::string> out;
    for (int k = 1; k <= count(); ++k) out.push_back(entryLine(k));
    return out;
}

std::vector<FieldSpec> FieldListState::result() const {
    if (marks_.empty()) return entries_;
    std::vector<FieldSpec> out;
    for (int m : marks_) out.push_back(entries_[static_cast<size_t>(m - 1)]);
    return out;
}

// ---- the field list ------------------------------------------------------------

namespace {

// The add chooser: a second list of the table's fields beside the field
// list. Returns the chosen field (1-based), or 0.
int chooseTableField(const FieldListState& state, bool inserting) {
    const int fields = static_cast<int>(state.tableFields().size());
    const int m2 = std::min(MAXROW() - 14, fields - 1);
    WINBOX(3, 49, 9 + m2, 77, std::nullopt, Frame(4), false, false);
    WINBOX(10 + m2, 49, 12 + m2, 77, std::nullopt, Frame(4), false, false);
    SHADOW(3, 49, 12 + m2, 77);
    QELMESG(kChooserHelp, 11 + m2, centred(50, 76));

    std::vector<std::string> lines;
    for (const FieldSpec& f : state.tableFields()) lines.push_back(addingLine(f));
    const int top = 6, left = 51, bottom = 6 + m2, right = 74;
    const std::string title = std::string("Select Field to ") + (inserting ? "Insert" : "Add");
    const std::string footer = "Field Count: " + std::to_string(fields);
    return ARRAYDSP(lines, title, footer, top, left, bottom, right, state.chooserCurrent(),
                    startRowFor(state.chooserCurrent(), fields, top, bottom), false, {},
                    twoStageReader(top, left, bottom, right, MENUREADER), tableCodePage(SELECT()));
}

std::string fieldListFooter(const FieldListState& state) {
    std::string footer;
    if (!state.marks().empty()) footer = "Selections: " + std::to_string(state.marks().size()) + "   ";
    return footer + "Field Count: " + std::to_string(state.count());
}

}  // namespace

std::optional<std::vector<FieldSpec>> editFieldList(const std::vector<FieldSpec>& tableFields,
                                                    const std::vector<FieldSpec>& shown) {
    WholeScreenGuard guard;
    FieldListState state(tableFields, shown);
    const std::vector<int> exitKeys = {'a', 'A', kKeyF10, kKeyIns, kKeyDel};

    // M: the rows of the boxes as last drawn.
    int m = shownRows(state.entries().size());
    auto drawBoxes = [&] {
        guard.screen.show();
        SETCOLOR(POPUP_COLO());
        SHOWSELECT(state.entries().size());
        m = shownRows(state.entries().size());
    };
    drawBoxes();
    QELMESG(kLoadingText, 7 + m, "center,02,46");

    int key = 0;
    while (state.count() > 0) {
        clearTypeahead();
        const int top = 6, left = 4, right = 43;
        const int bottom = 5 + shownRows(state.entries().size());
        const int chosen =
            ARRAYDSP(state.entryLines(), kFieldListTitle, fieldListFooter(state), top, left, bottom, right,
                     state.current(), startRowFor(state.current(), state.count(), top, bottom), false, exitKeys,
                     twoStageReader(top, left, bottom, right, MENU1READE), tableCodePage(SELECT()));
        if (chosen != 0) state.setCurrent(chosen);
        key = LASTKEY();

        if (key == kKeyEnter) {
            const bool wasMarked = state.isMarked(state.current());
            if (wasMarked) {
                // The other entries' places are written again.
                ScreenRegion row(7 + m, 0, 7 + m, MAXCOL());
                QELMESG(kResequencingText, 7 + m, centred(4, 43));
                state.toggleMark(state.current());
            } else {
                state.toggleMark(state.current());
            }
        } else if (key == kKeyIns || isAddKey(key)) {
            const bool inserting = key == kKeyIns;
            const int field = chooseTableField(state, inserting);
            if (field != 0) {
                if (inserting)
                    state.insert(field);
                else
                    state.append(field);
                state.chooserChose(field);
            }
            drawBoxes();
        } else if (key == kKeyDel) {
            state.remove();
            drawBoxes();
        } else {
            break;  // Esc, F10
        }
    }

    if (state.count() == 0 || key == kKeyEsc) return std::nullopt;
    if (!state.marks().empty()) QELMESG(kCreatingText, 7 + m, centred(4, 43));
    return state.result();
}

}  // namespace dovrel
