#!/usr/bin/env bash
# The menus in a real terminal (tmux): started without arguments the File
# menu is pulled down; the arrow keys move along the bar, and Left from the
# first bar prompt opens Help; Alt-S opens Fields and "u" its Structure
# cascade; Esc closes the cascade, then the pull-down; the lone-Alt
# stand-in highlights without opening; clicks open a pull-down and choose
# in it (first click highlights, second chooses); a drag moves along the
# bar and down a pull-down without choosing; Alt-X ends the program with
# the terminal settings as they were.
# Called as: bash menu_keys_mouse.sh <build dir> <source dir>; exit 77 = skipped.
set -u
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"
[ -x "$E2E_BUILD/dovrel" ] || { echo "no $E2E_BUILD/dovrel"; exit 77; }

# gone_row N TEXT: until screen row N no longer shows TEXT.
gone_row() {
    local n=$1 text=$2 i
    for ((i = 0; i < 50; i++)); do
        line "$n" | grep -qF -- "$text" || return 0
        sleep 0.1
    done
    return 1
}

e2e_start xterm-256color "$E2E_BUILD/dovrel"

# The first turn: File pulled down, its message on the last row.
wait_row 5 "│  Open...                F │" || fail "File menu not pulled down on the first turn"
wait_row 25 "Open a Database File" || fail "no message for Open"

# Keys along the bar: Right opens Index; Left twice reaches the system
# menu, the first bar prompt; Left from there wraps to Help.
keys Right
wait_row 5 "Open...                           I" || fail "Right did not open Index"
keys Left
keys Left
wait_row 4 "│  About  │" || fail "Left did not reach the system menu"
keys Left
wait_row 5 "│  Key Help  │" || fail "Left from the first bar prompt did not open Help"
wait_row 25 "Help on Dovrel" || fail "no Help message"
keys Down
wait_row 25 "Help on Keys in the system" || fail "Down did not move in Help"

# Alt-S opens Fields; "u" opens the Structure cascade; Esc closes it alone.
keys M-s
wait_row 4 "modify field List...   Alt-L" || fail "Alt-S did not open Fields"
keys u
wait_row 11 "Display structure" || fail "u did not open the Structure cascade"
wait_row 25 "Display Database Structure" || fail "no cascade message"
keys Escape
gone_row 11 "Display structure" || fail "Esc did not close the cascade"
line 9 | grep -qF "strUcture" || fail "Esc closed more than the cascade"
keys Escape
gone_row 9 "strUcture" || fail "Esc did not close Fields"
keys Escape

# The lone-Alt stand-in (F12) highlights the first bar prompt and opens
# nothing; Enter then opens the system menu.
keys F12
sleep 0.3
line 3 | grep -qF "╒" && fail "the lone Alt opened a pull-down"
keys Enter
wait_row 4 "│  About  │" || fail "Enter after the lone Alt did not open the system menu"
keys Escape
keys Escape
gone_row 4 "About" || fail "Esc did not close the system menu"

# The mouse: a click on " Index " opens it; the first click on " Close..."
# highlights it, a second chooses (no table is open, so nothing runs).
click 1 12
wait_row 5 "Open...                           I" || fail "a click on Index did not open it"
click 5 14
wait_row 25 "Close all Index files" || fail "the first click did not highlight"
line 6 | grep -qF "Close..." || fail "the first click chose"
click 5 14
gone_row 6 "Close..." || fail "the second click did not choose"

# A drag from File along the bar to Edit and down to "Add record", then
# release: Edit is open with Add record highlighted, nothing chosen.
press 1 5
wait_row 5 "Open...                F" || fail "press on File did not open it"
drag 1 20
drag 1 27
wait_row 4 "Change record               Enter" || fail "drag did not open Edit"
drag 5 30
release 5 30
wait_row 25 "Add Record to Database" || fail "drag did not move down Edit"
sleep 0.3
line 6 | grep -qF "Add record" || fail "the release chose"

# Alt-X ends the program from inside a pull-down, the terminal given back.
e2e_stop M-x
echo "ok"
