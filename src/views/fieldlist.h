// The structure display and the field-list editor of a table window.
//
// G_DISPSTRU lists the fields of the selected table (name, type, length,
// decimals) in an exploding list box in the popup colour until Enter, Esc
// or a right click.
//
// The field list edits which fields a window shows and in which order. It
// works on a copy of the window's fields; nothing changes until Save (F10),
// and then in one step. Its screen, with M the smaller of MAXROW() - 14 and
// the number of entries when the boxes were last drawn:
//
//   rows 3 .. 8+M    the list box: title "Field List", one entry per row
//                    (rows 6 .. 5+M, scrolling beyond), footer
//                    "Selections: k   Field Count: n" (the selections only
//                    while there are marks)
//   rows 9+M..12+M   the help box: "[A]-Add  [Ins]-Insert  [Del]-Delete"
//                    and "[Esc]-Abort  [Enter]-Select  [F10]-Save"; a click
//                    on a help text acts as its key
//
// An entry line carries its mark in its first seven characters: its place
// in the marking order in four columns (or four blanks), a blank, √ (byte
// FB) or a blank, and a blank. Enter marks or unmarks the current entry;
// A/a adds a table field at the end and Ins puts one in front of the
// current entry, both chosen in a second list whose place is remembered
// from one add to the next; Del removes the current entry. Save gives the
// marked entries in marking order, or, without marks, every entry in list
// order; Esc, a right click or deleting every entry gives nothing.
//
// Marks stay on their fields: inserting in front of marked entries moves
// their marks with them, deleting a marked entry drops its mark, and the
// places shown are always 1..k in marking order.
//
// No table is created or changed here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/table/fielddesc.h"
#include "views/arrayview.h"

namespace dovrel {

// Texts of the field list and the structure display.
inline constexpr const char* kStructureTitle = "Fieldname   Type     Len     Dec";
inline constexpr const char* kStructureFooter = "File Structure";
inline constexpr const char* kFieldListTitle = "Field List";
inline constexpr const char* kFieldListHelp1 = "[A]-Add  [Ins]-Insert  [Del]-Delete";
inline constexpr const char* kFieldListHelp2 = "[Esc]-Abort  [Enter]-Select  [F10]-Save";
inline constexpr const char* kChooserHelp = "[Esc]-Abort [Enter]-Select";
inline constexpr const char* kLoadingText = "..LOADING..";
inline constexpr const char* kResequencingText = "     Wait...Re-Sequencing       ";
inline constexpr const char* kCreatingText = "     Wait...Creating table      ";
// The mark of a chosen entry (code page 437 byte FB, √).
inline constexpr char kMarkChar = '\xFB';

// The four display-line forms of a field. Numbers stand right-aligned in
// three columns; a length above 999 takes the columns it needs.
// Structure display: 1 blank, name padded to 10, 5 blanks, type, 5 blanks,
// length, 5 blanks, decimals, 1 blank (34 characters).
std::string structureLine(const FieldSpec& field);
// Field list entry without mark: 7 blanks, name padded to 10, 4 blanks,
// type, 4 blanks, length, 4 blanks, decimals, 1 blank (37 characters).
std::string fieldListLine(const FieldSpec& field);
// Table field offered for adding: 1 blank, name padded to 10, 1 blank,
// type, 1 blank, length, 1 blank, decimals, 1 blank (22 characters).
std::string addingLine(const FieldSpec& field);

// The entry's place in the marking order (entry numbers, first marked
// first) in four columns, or four blanks when it is not marked.
std::string SEQ(const std::vector<int>& marks, int entry);

// Draws the field list's list box and help box for a list of `count`
// entries, in the current colour.
void SHOWSELECT(size_t count);

// The field list's second key reader, called after DVIEW_MOUS has read the
// event: a fresh click on one of the help box's texts becomes that text's
// key (A 65, Ins 22, Del 7, Esc 27, Enter 13, F10 -9). The list's data area
// is top..bottom, left..right; the help texts stand on rows bottom + 5 and
// bottom + 6. `key` is what DVIEW_MOUS returned; a held button (a repeat,
// not a fresh click) acts on no help text. The key returned is also
// LASTKEY().
int MENU1READE(QelViewit& view, int top, int left, int bottom, int right, int key, bool fresh = true);
// The add chooser's reader: "[Esc]-Abort" (27) and "[Enter]-Select" (13)
// on row bottom + 5.
int MENUREADER(QelViewit& view, int top, int left, int bottom, int right, int key, bool fresh = true);

// The structure display of the selected work area (nothing without a
// table). Restores the screen and colour.
void G_DISPSTRU();

// The state of one run of the field list: the working list, the marking
// order (entry numbers, first marked first), the current entry and the add
// chooser's current entry. Every operation keeps the marks on their
// fields.
class FieldListState {
public:
    FieldListState(std::vector<FieldSpec> tableFields, std::vector<FieldSpec> shown);

    const std::vector<FieldSpec>& entries() const { return entries_; }
    const std::vector<FieldSpec>& tableFields() const { return table_; }
    const std::vector<int>& marks() const { return marks_; }
    int count() const { return static_cast<int>(entries_.size()); }
    // 1-based; 1 for an empty list.
    int current() const { return current_; }
    void setCurrent(int entry);
    int chooserCurrent() const { return chooser_; }

    bool isMarked(int entry) const;
    // Marks the entry (appending it to the marking order) or unmarks it.
    void toggleMark(int entry);
    // Appends table field `field` (1-based) and makes it current.
    void append(int field);
    // Puts table field `field` in front of the current entry; the new entry
    // is current.
    void insert(int field);
    // Removes the current entry; its mark goes with it.
    void remove();
    // After a choice of table field `field`, the chooser starts on the next
    // one (it stays on the last).
    void chooserChose(int field);

    // The display line of an entry, with its mark and place.
    std::string entryLine(int entry) const;
    std::vector<std::string> entryLines() const;
    // What Save gives: the marked entries in marking order, or, without
    // marks, every entry in list order.
    std::vector<FieldSpec> result() const;

private:
    std::vector<FieldSpec> table_;
    std::vector<FieldSpec> entries_;
    std::vector<int> marks_;
    int current_ = 1;
    int chooser_ = 1;
};

// Runs the field list over the table's fields, starting from the fields
// shown now. Returns the fields to show, or nothing when the user left with
// Esc or deleted every entry (or `shown` was empty). Restores the screen
// and colour.
std::optional<std::vector<FieldSpec>> editFieldList(const std::vector<FieldSpec>& tableFields,
                                                    const std::vector<FieldSpec>& shown);

}  // namespace dovrel
