// Form input: entry fields bound to variables or array elements, and the
// read loop that edits a list of them.
//
// A form is built by adding entries to a GetList (GET, GETA, GETBOUND,
// GETVALUE, SAYGET) and edited by READMODAL. The family spells the first two __GET
// and __GETA; C++ reserves names with two leading underscores, so here
// they are GET and GETA (as KEYBOARD stands for __KEYBOARD).
//
// What an entry guarantees:
//   - it is drawn where it was placed as soon as it is made: with intensity
//     on (SET 31) in the unselected colour of the colour setting in force
//     when it was made, the active entry in that setting's enhanced colour;
//     with intensity off, always in that setting's standard colour;
//   - character, memo, numeric, date and logical values are edited; a
//     memo is edited as text and stored back as a memo; any other type is
//     refused with a data-type error (EG_DATATYPE) and, when the error
//     handler lets that go, the entry is skipped;
//   - the bound variable is assigned only when the entry is left by a key
//     that stores (never by Esc), and only with a value that passed the
//     date or number check and the acceptance test: a refused value is
//     never left in the variable;
//   - a text entry keeps its width: typing, inserting and deleting never
//     make the stored text shorter than it was (it grows only where a
//     template gives it more positions); where a template is shorter than
//     the text, the characters beyond it are kept.
//
// The read loop (READMODAL) edits the entries in list order:
//   characters   typed at the cursor, overwriting or (setting 29 on)
//                inserting; Ins toggles the setting, the cursor shape and
//                the scoreboard show it;
//   Left Right Home End Ctrl-Left Ctrl-Right   move inside the entry;
//   Backspace Del Ctrl-T Ctrl-Y Ctrl-Backspace delete left, at the cursor,
//                the word right, to the end, the word left;
//   Ctrl-U       gives the entry back the text it had when it was entered;
//   Enter Down Tab      the next entry; Up Shift-Tab the previous one;
//                Ctrl-Home the first;
//   Enter on the last entry ends the form; with READEXIT on, Down or Tab on
//   the last and Up or Shift-Tab on the first end it too (off, they stay);
//   PgDn PgUp Ctrl-W    end the form, storing the active entry;
//   Esc          (setting 28 on) ends it without storing the active entry;
//                with setting 28 off Esc does nothing;
//   typing past the end of an entry rings the bell (setting 26 on) and,
//   with confirm (setting 27) off, moves on as Enter does; a character the
//   template refuses is not typed (the bell again with setting 26 on);
//   a left mouse click on another entry moves there (as leaving by Enter
//   would, acceptance test included, when that entry's pre-entry test lets
//   it be entered); on the active entry it moves the cursor.
// A key bound with SETKEY runs its block instead of its own meaning, with
// the innermost routine's name and line (PROCNAME/PROCLINE) and READVAR();
// a block may type into the entry with KEYBOARD. The pre-entry test runs
// each time the cursor is about to enter an entry (false skips it, in the
// direction of travel); the acceptance test runs when the entry is left by
// anything but Esc, after the variable has been given the new value, and
// holds the cursor in the entry while it is false. A held entry that was
// typed to its end has its cursor back on the last position, so typing a
// character there replaces what was refused (a one-position entry can be
// corrected by typing again).
//
// Numeric entries show the number right-aligned in the template's width; as
// with "@K", the first character typed (before any cursor movement) clears
// them, and "." moves the digits typed so far before the decimal point. Date
// entries use the template of the date format in force (SETDATEFMT, its
// letters as digit positions), read with CTOD; a blank date is the empty
// date. Logical entries show T or F ("Y" templates Y or N) and take T, F, Y,
// N in either case. A date or number that cannot be read holds the cursor
// with the message "Invalid date" / "Invalid number" (scoreboard position
// when setting 32 is on, else the message row of setting 36 when there is
// one) and the bell when setting 26 is on.
//
// Scoreboard (setting 32 on): "Ins" at row 0, column 60 while insert mode
// is on, and the invalid-entry messages at row 0, column 64. Those cells are
// put back as they were when insert mode goes off, the message goes, or the
// form ends; nothing else of row 0 is touched.
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/getsys/picture.h"
#include "platform/value/value.h"

namespace dovrel {

class Get;

// A pre-entry or acceptance test. Made from a callable taking the entry
// (bool(Get&)) or nothing (bool()), or from a code block, which receives the
// entry's value as its argument and passes unless it yields logical false.
// An empty test always passes.
class GetCheck {
public:
    GetCheck() = default;
    GetCheck(std::nullptr_t) {}
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, GetCheck> && std::is_invocable_r_v<bool, F&, Get&>) GetCheck(F f)
        : fn_(std::move(f)) {}
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, GetCheck> && !std::is_invocable_v<F&, Get&> &&
             std::is_invocable_r_v<bool, F&>) GetCheck(F f)
        : fn_([f = std::move(f)](Get&) mutable { return static_cast<bool>(f()); }) {}
    GetCheck(std::shared_ptr<CodeBlock> block);

    explicit operator bool() const { return static_cast<bool>(fn_); }
    bool operator()(Get& g) const { return fn_ ? fn_(g) : true; }

private:
    std::function<bool(Get&)> fn_;
};

// How an entry reads and assigns what it is bound to.
struct GetBinding {
    std::function<Value()> read;
    std::function<void(const Value&)> write;
};

// One entry field.
class Get {
public:
    Get(int row, int col, std::string name, GetBinding binding, std::string_view picture);

    // ---- what it is ----------------------------------------------------------
    int row() const { return row_; }
    int col() const { return col_; }
    // The name as given ("aEditList", "field_mvar").
    const std::string& name() const { return name_; }
    // The name READVAR gives while this entry is active: upper case, with the
    // element number for an array element ("AEDITLIST[2]").
    const std::string& readVarName() const { return readVar_; }
    void setReadVarName(std::string name) { readVar_ = std::move(name); }
    const Picture& picture() const { return pic_; }
    // 'C' (also for memos), 'N', 'D', 'L'; 'U' for a type that cannot be
    // edited (such an entry is skipped).
    char type() const { return type_; }
    // Columns the entry takes on the screen.
    int width() const;
    // Whether (row, col) lies on the entry.
    bool contains(int row, int col) const;

    GetCheck valid;  // acceptance test
    GetCheck when;   // pre-entry test
    // The code page of the entry's text: 437 for the program's own text; a
    // table's code page for an entry of its text (a field, a key, an
    // expression over it). The text is shown with that code page's glyphs
    // and a typed character is stored as its byte there; a character the
    // code page cannot hold is refused with a message, never replaced. An
    // entry takes the screen text code page in force when it is made
    // (ScreenTextCodePage), as it takes the colour.
    int codePage = 437;
    // A character this entry's template refuses is passed on instead of
    // refused: the entry is left as by Enter, keeping what it holds, and
    // the character is the first key the next entry reads. For a short
    // entry placed before a longer one (a number before a name), so that a
    // name typed at once lands whole in its own entry.
    bool passRefused = false;

    // ---- its variable --------------------------------------------------------
    Value varGet() const;
    void varPut(const Value& v);

    // ---- editing (the read loop drives these; usable on their own) ----------
    bool hasFocus() const { return focus_; }
    // Takes the variable's value into the edit buffer and draws the entry
    // active; loses it again (redrawn inactive, buffer dropped).
    void setFocus();
    void killFocus();
    // The edit text as shown, position by position (template literals
    // included), and the cursor's index in it.
    const std::string& buffer() const { return buf_; }
    int pos() const { return pos_; }
    // The buffer differs from the text the entry had when it got focus.
    bool changed() const { return changed_; }
    // The value the buffer stands for. For a date or number that cannot be
    // read, ok is false (and the value is the variable's).
    Value bufferValue(bool* ok = nullptr) const;
    // Typing: returns false when the character is refused. Typing the last
    // position puts the cursor past the end: typedOut() is then true and
    // further characters are refused until the cursor moves back.
    bool typeChar(unsigned char ch, bool insert);
    bool typedOut() const { return typeOut_; }
    // An entry held by a refused value: a cursor past the end comes back
    // onto the last position, so the next character typed replaces it.
    void holdInside();
    void left();
    void right();
    void home();
    void end();
    void wordLeft();
    void wordRight();
    void backspace();
    void del();
    void delWordRight();
    void delWordLeft();
    void delEnd();
    void undo();
    // Takes the variable's value again when it was changed from outside
    // (by a key block) and nothing has been typed into the entry yet.
    void reload();
    // Moves the cursor to the screen column col of the entry's row.
    void cursorToColumn(int col);
    // Draws the entry (active colour while it has focus) and, when active,
    // puts the screen cursor on it.
    void display();

private:
    int row_, col_;
    std::string name_, readVar_;
    GetBinding bind_;
    Picture pic_;
    char type_ = 'U';
    bool memo_ = false;
    std::string tmpl_;  // effective template, one mask or literal per buffer position
    int numDec_ = -1;   // numeric: index of the decimal point in buf_, -1 none
    uint8_t attrInactive_, attrActive_, attrStandard_;
    bool focus_ = false, changed_ = false, typeOut_ = false, firstKey_ = false;
    std::string buf_, original_;
    std::string tail_;  // text beyond a short template, kept on store
    Value origValue_;
    int pos_ = 0, offset_ = 0;

    void analyse(const Value& v);
    std::string format(const Value& v) const;
    bool editable(int i) const;
    int firstEditable() const;
    int lastEditable() const;
    int nextEditable(int i) const;
    int prevEditable(int i) const;
    void markChanged();
    void clearBuffer();
    void numericPoint();
    void shiftRightAt(int i, unsigned char ch);
    void scrollToCursor();
};

// A form: the entries in the order the read loop visits them. Entries are
// held by shared pointer, so references returned by GET stay valid.
using GetList = std::vector<std::shared_ptr<Get>>;

// An entry for the visible variable varName (private or public). A missing
// variable raises the no-variable error (EG_NOVAR) of the expression
// services, which abandons the form with Break; a variable whose value
// cannot be edited (NIL, an array, a block) raises EG_DATATYPE, and when the
// handler lets that go by default the entry is made and skipped.
Get& GET(GetList& list, int row, int col, std::string_view varName, std::string_view picture = {},
         GetCheck valid = {}, GetCheck when = {});
// An entry for element index (1-based) of the array held by the variable
// arrayVarName. A missing variable raises EG_NOVAR as GET does; a variable
// that holds no array (EG_ARG) or an index outside the array (EG_BOUND)
// raises an error that may be let go by default: the entry is then skipped.
Get& GETA(GetList& list, int row, int col, std::string_view arrayVarName, int index, std::string_view picture = {},
          GetCheck valid = {}, GetCheck when = {});
// The same for an array the caller holds; name is what READVAR reports
// (with the element number).
Get& GETA(GetList& list, int row, int col, std::shared_ptr<ValueArray> array, std::string_view name, int index,
          std::string_view picture = {}, GetCheck valid = {}, GetCheck when = {});
// An entry with its own read and write (a field, a C++ variable).
Get& GETBOUND(GetList& list, int row, int col, std::string_view name, GetBinding binding,
              std::string_view picture = {}, GetCheck valid = {}, GetCheck when = {});
// An entry for a value the caller holds (it must outlive the form); name
// is what READVAR reports, upper-cased.
Get& GETVALUE(GetList& list, int row, int col, std::string_view name, Value& var, std::string_view picture = {},
              GetCheck valid = {}, GetCheck when = {});
// "@ row, col SAY label GET var": writes label at (row, col) in the standard
// colour and places the entry one column after it.
Get& SAYGET(GetList& list, int row, int col, std::string_view label, std::string_view varName,
            std::string_view picture = {}, GetCheck valid = {}, GetCheck when = {});

// Edits the form until it ends (see above). Returns UPDATED(). The list is
// left as it is (the caller clears it or reads it again). LASTKEY() is the
// key that ended the form. An empty list, or one in which every entry is
// skipped, ends at once. Forms nest: a key block may run a form of its own,
// and READVAR and UPDATED belong to the innermost form while it runs.
bool READMODAL(GetList& list);

// Whether the last form (or, during a form, the form so far) stored a value
// different from the one its variable held.
bool UPDATED();
// Setting 30: whether Up on the first entry and Down on the last end a form.
// Returns the old setting.
bool READEXIT();
bool READEXIT(bool on);
// Setting 29: insert mode. Returns the old setting.
bool READINSERT();
bool READINSERT(bool on);
// The upper-case name of the active entry's variable, "" outside a form.
std::string READVAR();
// The entry being edited, nullptr outside a form.
Get* activeGet();

}  // namespace dovrel
