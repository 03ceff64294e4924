#!/usr/bin/env bash
# A printer command that never ends, in a real terminal (tmux): the
# structure listing goes to a DOVREL_PRINTER script that takes its input
# and then sleeps for ever (in a child of its own). The program does not
# freeze: it says on the bottom row that it waits and that Esc cancels,
# Esc gives the window back at once, and neither the script nor its child
# is left running. The terminal is given back as found at the end.
# Called as: bash printer_hang.sh <build dir> <source dir>; exit 77 = skipped.
set -u
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"
e2e_demo_tables
HANG="$E2E_TMP/hang.sh"
printf '#!/bin/sh\necho $$ > "$1"\ncat > /dev/null\nsleep 100000 &\necho $! >> "$1"\nwait\n' >"$HANG"
chmod +x "$HANG"

cd "$E2E_TMP" || fail "no temporary folder"
e2e_start xterm-256color env DOVREL_PRINTER="$HANG $E2E_TMP/pids" \
    "$E2E_BUILD/dovrel" data/customer.dbf data/custname.ntx
wait_row 6 "Record:1/64" || fail "the demo table is not in window 1"

keys M-f
keys p
keys s
e2e_wait_for "Print to PRINTER" 5 || fail "no Print Structure dialog"
keys Enter
e2e_wait_for "Waiting for the printer command ... Esc cancels the listing" 5 ||
    fail "no word that the program waits for the printer command"
[ "$(wc -l <pids)" = 2 ] || fail "the printer script did not start its child"
keys Escape
e2e_wait_for "Record:1/64" 5 || fail "Esc did not give the window back"
e2e_capture | grep -qF "Print Structure" && fail "the dialog stayed on the screen"
e2e_capture | grep -qF "printer command" && fail "the waiting word stayed on the screen"
for pid in $(cat pids); do
    for i in $(seq 50); do
        state=$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null)
        [ -z "$state" ] || [ "$state" = Z ] && break
        sleep 0.1
    done
    [ -z "$state" ] || [ "$state" = Z ] || fail "process $pid of the printer command is still running"
done

# The program still works: the menus open and it leaves cleanly.
keys M-f
e2e_wait_for "eXit" 5 || fail "the File menu does not open after the cancel"
keys Escape
e2e_stop M-x
echo "ok"
