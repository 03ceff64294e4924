// Group changes of the current window's table: the Del key's toggle of the
// current record's deleted mark, deleting or undeleting a group of records,
// replacing one field's value in a group, packing (removing the marked
// records) and zapping (removing every record).
//
// A group is chosen by three entries typed as xBase expressions against the
// current record: FOR (which records are changed; empty means all), WHILE
// (the run stops at the first record where it is false; empty means no such
// limit) and SCOPE (0 all records, n the next n from the current one).
// Visited records, by entry:
//   WHILE empty, SCOPE 0   every record, from the first in the current order
//   WHILE empty, SCOPE n   the n records from the current one
//   WHILE given, SCOPE 0   from the current record while WHILE holds
//   WHILE given, SCOPE n   at most n from the current one while WHILE holds
// Esc typed during a run stops it at the record where it is read, which is
// not changed; the records already changed stay changed.
//
// Guarantees:
//   - a group change runs under the file lock, taken before the run and
//     released when the command ends on every path (an error in the run
//     included); a refused lock changes nothing; every open index is kept
//     right record by record by the table engine;
//   - the entries are checked before anything is changed, and a failed check
//     goes back to the dialog with the entries kept; an expression that fails
//     on a record goes to the error handler and leaves the records changed
//     so far as they are, with the table and its indexes consistent; a
//     failure the handler lets go by default ends the run there too, so a
//     fault that every record would meet is told once;
//   - pack and zap hold exclusive use only between the two reopenings, and
//     the table is open shared again with the window's indexes attached at
//     the end of the command whatever was answered (unless the user gives up
//     the shared reopen);
//   - every dialog gives back the screen region, the colour and the cursor
//     it found.
//
// The entries typed are remembered for the rest of the run, shared by all
// windows. The delete dialog offers its last FOR, WHILE and SCOPE again; a
// remembered WHILE text (and, in the replace dialog, a FOR text) that begins
// with "." is offered empty, so the ".T." an empty entry became is not
// offered back and a run with WHILE left empty still starts at the first
// record.
#pragma once

#include <memory>
#include <string>

#include "platform/value/value.h"

namespace dovrel {

// Texts of the dialogs, as the user sees them.
inline constexpr const char* kMsgForNotLogical = "FOR condition must be a Logical expression";
inline constexpr const char* kMsgWhileNotLogical = "WHILE condition must be a Logical expression";
inline constexpr const char* kMsgFieldNotSelected = "Field not selected";
inline constexpr const char* kMsgNoReplaceExpr = "Replace expression not entered";
inline constexpr const char* kMsgTypeMismatch = "Type mismatch between replace expression and field";
inline constexpr const char* kMsgReplaceKey = "Attempting to replace index key";
inline constexpr const char* kMsgCloseIndexFirst = "Close index file first then retry";

// The Del key (1159): toggles the current record's deleted mark under its
// record lock and redraws the current line.
void G_QUICKDEL();
// Delete/undelete a group of records (1127, key "D").
void G_DELETE();
// Replace a field's value in a group of records (1128, key "R").
void G_REPLACE();
// Pack (1129, key "P") and zap (1130, key "Z"), each after a confirmation.
void G_PACK();
void G_ZAP();

// The pre-entry test of the replace dialog's field entry: puts F1 in place
// of any pending keys, so entering the field entry opens the field picker.
bool FORCE();
// The F1 binding of the delete and replace forms: on the field entry, the
// field picker, which types the chosen field name into the entry.
void POP_IT();

// The group run shared by delete and replace, over the selected area: runs
// action on the records the private variables for_cond, while_cond (texts)
// and how_many (a number) choose, as the table above says, and leaves the
// two texts trimmed (".T." for an empty one). The caller holds the file
// lock. A failure the error handler lets go by default ends the run after
// the record it happened on. Sets the current window's Refresh flag.
void runGroupChange(const std::shared_ptr<CodeBlock>& action);

// The remembered entries (what the dialogs offer next), and forgetting them
// (a fresh run; tests).
struct GroupMemory {
    std::string deleteFor, deleteWhile;
    long deleteScope = 0;
    std::string replaceField, replaceWith, replaceFor, replaceWhile;
    long replaceScope = 0;
};
const GroupMemory& groupMemory();
void resetGroupMemory();

// Registers the five commands with the dispatcher.
void registerGroupCommands();

}  // namespace dovrel
