#!/usr/bin/env bash
# A newcomer's first look in a real terminal (tmux): Help and Key Help from
# the Help menu, paged to their ends and back, then View Text File with the
# README picked in the file picker; each viewer is left once with Esc and
# once with a right click, and the desktop comes back every time. Alt-X
# ends the program with the terminal settings as they were.
# Called as: bash help_viewer.sh <build dir> <source dir>; exit 77 = skipped.
set -u
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"
[ -x "$E2E_BUILD/dovrel" ] || { echo "no $E2E_BUILD/dovrel"; exit 77; }
for f in help.txt keyhelp.txt; do
    [ -f "$E2E_BUILD/$f" ] || e2e_fail "$f is not beside the built program"
done

# The first and last lines of a text as the viewer shows them (70 columns).
first_line() { head -n 1 "$1" | cut -c1-70 | sed 's/ *$//'; }
last_line() { tail -n 1 "$1" | cut -c1-70 | sed 's/ *$//'; }
# gone TEXT: until the screen no longer shows TEXT.
gone() {
    local i
    for ((i = 0; i < 50; i++)); do
        e2e_capture | grep -qF -- "$1" || return 0
        sleep 0.1
    done
    return 1
}
# leave HOW TAB: closes the viewer with Esc or a right click and checks
# that the desktop is back.
leave() {
    if [ "$1" = esc ]; then keys Escape; else e2e_click 12 40 2; fi
    gone "File Name: $2" || fail "$1 did not close the viewer"
    gone "PGUP/PGDN keys to Navigate" || fail "the viewer's hint stayed after $1"
    line 13 | grep -qF "▒▒▒▒" || fail "the desktop was not given back after $1"
}
# page FILE TAB: the viewer shows FILE's first line, Ctrl-PgDn its last,
# PgUp goes back from there and Ctrl-PgUp to the start again.
page() {
    local file=$1 tab=$2
    e2e_wait_for "File Name: $tab" 5 || fail "the viewer for $tab did not open"
    wait_row 6 "$(first_line "$file")" 5 || fail "$tab does not start with its first line"
    keys PageDown
    line 6 | grep -qF "$(first_line "$file")" && fail "PgDn did not page $tab"
    keys C-PageDown
    wait_row 21 "$(last_line "$file")" 5 || fail "Ctrl-PgDn did not show the last line of $tab"
    keys PageUp
    line 21 | grep -qF "$(last_line "$file")" && fail "PgUp did not page back in $tab"
    keys C-PageUp
    wait_row 6 "$(first_line "$file")" 5 || fail "Ctrl-PgUp did not go back to the start of $tab"
}

cp "$E2E_SOURCE/README.md" "$E2E_TMP/README.md"
cd "$E2E_TMP" || exit 1
e2e_start xterm-256color "$E2E_BUILD/dovrel"
wait_row 25 "Open a Database File" || fail "the File menu was not pulled down on the first turn"
keys Escape
keys Escape

# First paged through and left with Esc, then opened again and left with
# a right click.
for how in esc right; do
    keys M-h
    wait_row 4 "Help" 5 || fail "Alt-H did not open the Help menu"
    keys h
    if [ $how = esc ]; then page "$E2E_BUILD/help.txt" "Help Text"; fi
    e2e_wait_for "File Name: Help Text" 5 || fail "Help did not open"
    leave "$how" "Help Text"

    keys M-h
    keys k
    if [ $how = esc ]; then page "$E2E_BUILD/keyhelp.txt" "Key Help Text"; fi
    e2e_wait_for "File Name: Key Help Text" 5 || fail "Key Help did not open"
    leave "$how" "Key Help Text"

    keys M-f
    keys v
    e2e_wait_for "Select a File" 5 || fail "View Text File did not show the file picker"
    keys R
    keys Enter
    e2e_wait_for "File Name: README.md" 5 || fail "the README picked was not shown"
    wait_row 6 "$(first_line README.md)" 5 || fail "the README does not start with its first line"
    if [ $how = esc ]; then
        keys C-PageDown
        wait_row 21 "$(last_line README.md)" 5 || fail "Ctrl-PgDn did not reach the README's end"
    fi
    leave "$how" "README.md"
done

e2e_stop M-x
echo "ok: help_viewer"
exit 0
