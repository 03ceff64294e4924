#!/usr/bin/env bash
# The structure display and the field list in a real terminal (tmux), as a
# newcomer meets them on the demo table: Fields › str~Ucture › Display
# structure lists the fields; Alt-L opens the field list, where three fields
# are chosen in a new order with the keys and the mouse and saved with a
# click on "[F10]-Save"; the window is redrawn with them, in that order,
# in the vertical layout and back, and a shown field is edited.
# Called as: bash fieldlist_demo.sh <build dir> <source dir>; exit 77 = skipped.
set -u
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"
e2e_demo_tables
cd "$DATA" || fail "no demo folder"
e2e_start xterm-256color "$E2E_BUILD/dovrel" customer.dbf custname.ntx
wait_row 5 "╒ CUSTOMER.DBF  < Window  1 > ═" || fail "the demo table is not in window 1"
line 7 | grep -qF "CUSTNO NAME" || fail "no column headings"

# Fields › str~Ucture › Display structure: every field under its headings.
keys M-s
keys u
keys d
wait_row 7 "Fieldname   Type     Len     Dec" || fail "no structure display"
wait_row 9 "CUSTNO         N       6       0" || fail "the first field is not listed"
e2e_capture | grep -qF "File Structure" || fail "no structure footer"
keys C-PageDown
e2e_wait_for "NOTES          M      10       0" 5 || fail "the structure does not scroll to the last field"
keys Escape
wait_row 7 "CUSTNO NAME" || fail "the structure display did not give the window back"

# Alt-L: the field list with the window's eleven fields (ten shown).
keys M-l
wait_row 5 "Field List" || fail "Alt-L did not open the field list"
wait_row 7 "CUSTNO" || fail "the field list does not start with the first field"
e2e_capture | grep -qF "[Esc]-Abort  [Enter]-Select  [F10]-Save" || fail "no help box"
e2e_capture | grep -qF "Field Count: 11" || fail "no field count"

# CITY (entry 4, screen row 9) with the keys, then NAME (entry 2, screen
# row 7) with the mouse: one click moves the highlight there, the next marks it; then
# BALANCE (entry 9) with the keys again.
keys Down
keys Down
keys Down
keys Enter
wait_row 10 "   1 √ CITY" || fail "Enter did not mark CITY as 1"
e2e_click 7 20
sleep 0.3
e2e_click 7 20
wait_row 8 "   2 √ NAME" || fail "the clicks did not mark NAME as 2"
keys C-PageUp
for _ in 1 2 3 4 5 6 7 8; do keys Down; done
keys Enter
e2e_capture | grep -qF "   3 √ BALANCE" || fail "Enter did not mark BALANCE as 3"
e2e_capture | grep -qF "Selections: 3   Field Count: 11" || fail "the footer does not count the marks"

# Unmarking CITY renumbers NAME as 1 and BALANCE as 2; marking it again
# puts it last.
keys C-PageUp
keys Down
keys Down
keys Down
keys Enter
e2e_capture | grep -qF "   1 √ NAME" || fail "unmarking CITY did not renumber NAME"
e2e_capture | grep -qF "   2 √ BALANCE" || fail "unmarking CITY did not renumber BALANCE"
keys Enter
wait_row 10 "   3 √ CITY" || fail "CITY is not marked again as 3"

# A click on "[F10]-Save" (list bottom row 15, help row 21, columns 34..43).
e2e_click 21 36
wait_row 7 "NAME" 5 || fail "the window was not redrawn after Save"
heads=$(line 7)
echo "$heads" | grep -qE "NAME +BALANCE +CITY" || fail "the window does not show NAME, BALANCE, CITY in that order: $heads"
echo "$heads" | grep -qF "CUSTNO" && fail "CUSTNO is still shown"
line 5 | grep -qF "╒ CUSTOMER.DBF  < Window  1 > ═" || fail "the window frame was not redrawn"

# Fields › Vertical records: one field per row, the chosen three in order.
keys M-s
keys v
wait_row 9 "Name......:" || fail "no vertical layout with NAME first"
line 10 | grep -qF "Balance...:" || fail "BALANCE is not the second field of the vertical layout"
line 11 | grep -qF "City......:" || fail "CITY is not the third field of the vertical layout"
line 12 | grep -qF "Custno" && fail "a field that was not chosen is in the vertical layout"
# Fields › Horizontal records: back to the chosen columns.
keys M-s
keys h
wait_row 7 "NAME" || fail "no horizontal layout after Horizontal records"
line 7 | grep -qE "NAME +BALANCE +CITY" || fail "the horizontal layout lost the chosen fields"

# Enter edits the current row: Enter passes NAME and BALANCE, CITY gets a
# new value, and Enter on the last entry stores the record.
keys Enter
keys Enter
keys Enter
keys C-y
e2e_send_raw "Tromso"
sleep 0.3
keys Enter
wait_row 9 "Tromso" 5 || fail "the edited CITY is not shown on the current row"
line 6 | grep -qF "<Edit>" && fail "the editor did not end"

e2e_stop M-x
echo "ok"
