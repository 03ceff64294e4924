#!/usr/bin/env bash
# Table windows in a real terminal (tmux), as a newcomer meets them: the
# demo tables open in window 1 through the start-up keystrokes (table and
# index); a second table opens with F; Tab and Shift-Tab move between the
# windows; Alt-Z zooms and unzooms; Alt-M with Shift-arrows resizes and with
# arrows moves; a drag on the top row moves the window and a drag on a
# corner resizes it; a click on the other window makes it current; Close
# rebuilds the rest; Alt-X ends with the terminal settings as they were.
# Called as: bash windows_demo.sh <build dir> <source dir>; exit 77 = skipped.
set -u
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"

# col_of ROW TEXT: the 0-based column where TEXT starts on screen row ROW (1-based).
col_of() { LC_ALL=C.UTF-8 awk -v t="$2" '{ i = index($0, t); print (i ? i - 1 : -1) }' <<<"$(line "$1")"; }

e2e_demo_tables
cp "$DATA/customer.dbf" "$DATA/second.dbf"
cp "$DATA/customer.dbt" "$DATA/second.dbt"

# Started as `make run` starts it: names relative to the working folder (a
# word beginning with "/" is a display switch).
cd "$E2E_TMP" || fail "no temporary folder"
e2e_start xterm-256color "$E2E_BUILD/dovrel" data/customer.dbf data/custname.ntx

# Window 1 at its first frame (rows 4..20, columns 2..75), the browse inside.
wait_row 5 "╒ CUSTOMER.DBF  < Window  1 > ═" || fail "the demo table is not in window 1"
wait_row 6 "Record:1/64" || fail "no record counter"
line 7 | grep -qF "CUSTNO NAME" || fail "no column headings"
line 8 | grep -qF "══════╤════" || fail "no separator row"
line 8 | grep -qF "►►" || fail "no mark for the fields to the right"
# The index controls: the top of the table in name order begins with Abbott.
keys C-PageUp
wait_row 9 "Abbott" || fail "Ctrl-PgUp did not go to the first name in index order"
keys C-End
wait_row 8 "◄◄" || fail "Ctrl-End did not pan to the last fields"
line 7 | grep -qF "NOTES" || fail "the memo column is not shown after panning"
keys C-Home

# A second table with F: the dialog's default window is 2.
keys f
wait_row 21 "Open Database Window # 2" || fail "no Open dialog with window 2"
keys Enter
e2e_send_raw "data/second.dbf"
keys Enter
wait_row 4 "╒ SECOND.DBF  < Window  2 > ═" || fail "the second table did not open in window 2"

# Tab: window 1 current again, window 2 drawn inactive under it.
keys Tab
wait_row 5 "╒ CUSTOMER.DBF  < Window  1 > ═" || fail "Tab did not make window 1 current"
line 4 | grep -qF "┌ SECOND.DBF  < Window  2 > ─" || fail "window 2 is not drawn inactive"
keys BTab
wait_row 4 "╒ SECOND.DBF  < Window  2 > ═" || fail "Shift-Tab did not go back to window 2"

# Alt-Z: the whole desktop; again: back to the cascade.
keys M-z
wait_row 3 "╒ SECOND.DBF  < Window  2 > ═" || fail "Alt-Z did not zoom"
[ "$(e2e_cell 2 0)" = "╒" ] || fail "the zoomed frame does not start at column 0"
keys M-z
e2e_wait_for_cell 3 1 "╒" || fail "Alt-Z did not unzoom"

# Alt-M: Shift-Left three times narrows window 2 (right edge 72 -> 69),
# Down twice moves it, Enter ends.
keys M-m
wait_row 2 "Resize:  Shift" || fail "Alt-M did not show the move/resize prompt"
keys S-Left
keys S-Left
keys S-Left
keys Down
keys Down
keys Enter
e2e_wait_for_cell 5 1 "╒" || fail "the window did not move down two rows"
[ "$(e2e_cell 5 69)" = "╕" ] || fail "the window did not narrow to column 69"
[ "$(e2e_cell 18 69)" = "╛" ] || fail "the moved window's bottom is not on row 18"
line 2 | grep -qF "File" || fail "the menu bar was not given back"

# A drag on the top row moves the window; a drag on the bottom-right corner
# resizes it.
press 5 20
drag 7 24
release 7 24
e2e_wait_for_cell 7 5 "╒" || fail "dragging the top row did not move the window"
[ "$(e2e_cell 20 73)" = "╛" ] || fail "the dragged window did not keep its size"
press 20 73
drag 18 60
release 18 60
e2e_wait_for_cell 18 60 "╛" || fail "dragging the corner did not resize the window"

# A click on window 1's frame where window 2 leaves it free makes 1 current.
click 20 74
wait_row 5 "╒ CUSTOMER.DBF  < Window  1 > ═" || fail "a click on window 1 did not make it current"

# Close (File, Close): window 2 is rebuilt and current.
keys M-f
keys c
e2e_wait_for_cell 7 5 "╒" || fail "Close did not leave window 2 current"
line 8 | grep -qF "SECOND.DBF  < Window  2 >" || fail "window 2 has no title after Close"
line 5 | grep -qF "CUSTOMER.DBF" && fail "window 1 is still shown after Close"

e2e_stop M-x
echo "ok"
