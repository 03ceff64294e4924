#!/usr/bin/env bash
# Record editing in a real terminal (tmux), as a newcomer meets it on the
# demo table: a name changed in place (Enter), the vertical layout (Alt-S,
# V), a date and a logical field edited there, a record added (A),
# duplicated (Edit menu) and a blank one inserted (Ins), then Alt-X; another
# program (dbfread) reads every change.
# Called as: bash record_edit.sh <build dir> <source dir>; exit 77 = skipped.
set -u
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"
/usr/bin/python3 -c 'import dbfread' 2>/dev/null || { echo "dbfread is not installed"; exit 77; }

e2e_demo_tables
cd "$E2E_TMP" || fail "no temporary folder"
e2e_start xterm-256color "$E2E_BUILD/dovrel" data/customer.dbf data/custname.ntx
wait_row 6 "Record:1/64" || fail "the demo table is not open"

# The name of the first row, changed in place: Enter starts the row edit on
# CUSTNO, Tab goes to NAME, Ctrl-Y empties it.
keys Enter
wait_row 6 "<Edit>" || fail "Enter did not start the row edit"
keys Tab
keys C-y
e2e_send_raw "Mueller, Nils"
keys Enter
keys Escape
e2e_wait_for "Mueller, Nils" 5 || fail "the changed name is not shown"
line 6 | grep -qF "<Edit>" && fail "the edit marker stayed"

# The vertical layout: one field per row.
keys M-s
keys v
wait_row 7 "Field:1/11" || fail "Alt-S V did not show the vertical layout"
line 10 | grep -qF "Name......:Mueller, Nils" || fail "the vertical layout does not show the record"

# A date: Down to Since (field 8), Enter, six digits fill the date; Esc ends.
# The two-digit year is read near today: 20 is 2020.
keys Down Down Down Down Down Down Down
wait_row 7 "Field:8/11" || fail "Down did not move between fields"
keys Enter
e2e_send_raw "123120"
keys Escape
e2e_wait_for "Since.....:12/31/20" 5 || fail "the date was not stored"
# A logical field two rows down: its entry takes T.
keys Down Down
keys Enter
e2e_send_raw "T"
keys Escape
e2e_wait_for "Active....:.T." 5 || fail "the logical field was not stored"

# Add: the new record is edited at once, on its first field.
keys a
wait_row 6 "Record:65/65" || fail "A did not add record 65"
wait_row 6 "<Edit>" || fail "the new record is not being edited"
e2e_send_raw "9001"
keys Enter
e2e_send_raw "Newcomer, Ann"
keys Enter
keys Escape
e2e_wait_for "Name......:Newcomer, Ann" 5 || fail "the new record's name is not shown"

# Back to one record per row; duplicate the new record; insert before it.
keys M-s
keys h
wait_row 7 "CUSTNO NAME" || fail "Alt-S H did not bring the browse back"
keys M-e
keys u
wait_row 6 "Record:66/66" || fail "Duplicate did not add record 66"
keys IC
wait_row 6 "/67" || fail "Ins did not insert a record"

e2e_stop M-x

/usr/bin/python3 - "$DATA/customer.dbf" <<'PY' || fail "dbfread did not read the changes"
import sys, datetime, dbfread
t = dbfread.DBF(sys.argv[1], load=True)
rows = t.records
assert len(rows) + len(t.deleted) == 67, (len(rows), len(t.deleted))
edited = [r for r in rows if r["NAME"] == "Mueller, Nils"]
assert len(edited) == 1, edited
assert edited[0]["SINCE"] == datetime.date(2020, 12, 31), edited[0]["SINCE"]
assert edited[0]["ACTIVE"] is True
added = [r for r in rows if r["NAME"] == "Newcomer, Ann"]
assert len(added) == 2 and all(r["CUSTNO"] == 9001 for r in added), added
assert rows[-2]["NAME"].strip() == "" and rows[-1]["NAME"] == "Newcomer, Ann", rows[-2:]
PY
"$E2E_BUILD/dovrel" --verify "$DATA/customer.dbf" "$DATA/custname.ntx" >/dev/null || fail "--verify found a fault"
echo "ok"
