// Record editing on the current window: change the current record in place,
// add a blank record and edit it, duplicate the current record, insert a
// blank record before the current one.
//
// Every change is made under a lock taken through the shared-access
// requests, each with its retry question; a refusal (N) changes nothing.
// Editing happens on the window's own display:
//   - one record per row: the fields visible on the current row become the
//     entries of one form, each in its column (a logical value's entry one
//     column to the right, on the "T" of ".T."); a first field wider than
//     the window scrolls within it and no other field gets an entry. When
//     the form stored a change every value is written back; a change of the
//     controlling index's key redraws the whole window (the record may have
//     moved in the order), any other change only the current row;
//   - one field per row: the current field's value becomes one entry at
//     the value column; Enter, Down and Tab store it and go on to the next
//     field, Up and Shift-Tab to the previous one, PgDn and PgUp page. The
//     edit ends on Esc (the field being edited is not stored), or when a
//     move tries to leave the list (Enter, Down or Tab on the last field,
//     Up or Shift-Tab on the first; PgDn on the last field does not end it).
// "<Edit>" stands at the view's status position while a record is changed.
//
// Text typed into an entry is stored as the screen shows it (edittext.h);
// a character the table cannot hold keeps the cursor in its entry with a
// message. A memo is edited as one text entry holding the whole memo, with
// room to grow; a changed memo is stored as a new memo (the old blocks are
// left unused, as the family leaves them), an unchanged one is not
// rewritten.
//
// Insert moves every record from the current one to the last one place up,
// with its deleted mark, and blanks the current one. It needs the table to
// itself (no other user may have it open while record numbers shift under
// them): it reopens it exclusively, asking to retry while another user has
// it open, and reopens it shared at the end in every case, attaching the
// window's indexes again. The engine writes the new table (the moved
// records keep their bytes, the blank one is spaces as an appended record
// is) and every index of the window rebuilt on it beside the old files,
// and they take their names together: a crash at any moment leaves the
// table and its indexes as before or as after.
#pragma once

namespace dovrel {

// Texts of the editor.
inline constexpr const char* kEditMarker = "<Edit>";
inline constexpr const char* kAbortChanges = "\\nAbort Changes (Y/N)\\n";
inline constexpr const char* kReopenFailed =
    "The table could not be opened again after the insert.\\n"
    "Its window is closed; open the table again with F.";

// Change record (command 1123, Enter): the row edit or the field edit, by
// the window's layout.
void G_EDITREC();
// The row edit of the one-record-per-row layout.
void G_HEDIT();
// The field edit of the one-field-per-row layout.
void G_VEDIT();
// Add record (1124, "A"): a blank record at the end, edited at once.
void G_ADD();
// Duplicate record (1125): a copy of the current record at the end (memo
// texts in new memos; the deleted mark is not copied), which becomes
// current.
void G_DUPLICAT();
// Insert blank record (1126, and 1160 from the Ins key).
void G_INSERT();

// Registers the editing commands and the two layout switches.
void registerEditCommands();

}  // namespace dovrel
