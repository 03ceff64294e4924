#!/usr/bin/env bash
# The README's tour, step by step as a newcomer follows it in a real
# terminal (tmux): write the demo with --demo, open it, read the help,
# seek a name, edit it in the row, print the Oregon customers to a file and
# leave with Alt-X. Each step checks what the README promises.
# Called as: bash readme_tour.sh <build dir> <source dir>; exit 77 = skipped.
set -u
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"
cd "$E2E_TMP" || fail "no temporary folder"
"$E2E_BUILD/dovrel" --demo demo >/dev/null || fail "dovrel --demo failed"
e2e_start xterm-256color "$E2E_BUILD/dovrel" demo/customer.dbf demo/custname.ntx
wait_row 5 "CUSTOMER.DBF" || fail "the demo table did not open"
wait_row 6 "Record:1/64" || fail "no record counter"

# F1 opens Help; Esc closes it.
keys F1
e2e_wait_for "Help Text" 5 || fail "F1 did not open the help text"
e2e_wait_for "DOVREL HELP" 5 || fail "the help text is not shown"
keys Escape
wait_row 5 "CUSTOMER.DBF" || fail "Esc did not close the help"

# S and the start of a key finds the first Sommer.
keys S
e2e_wait_for "Seek:" 5 || fail "S did not ask for a key"
e2e_send_raw "SOMMER"
keys Enter
wait_row 9 "Sommer, Alma" || fail "the seek did not find the first Sommer"

# Enter edits the row; Tab to the name, type over it, Enter twice stores it.
keys Enter
e2e_wait_for "<Edit>" 5 || fail "Enter did not start the row edit"
keys Tab
e2e_send_raw "Sommer, Alma B."
keys Enter
keys Enter
wait_row 9 "Sommer, Alma B." || fail "the edited name is not shown"
e2e_capture | grep -qF "<Edit>" && fail "the row edit did not end with Enter on the last field"

# File > Print > File...: report, keep the record numbers, FOR STATE = "OR".
keys M-f
keys p
keys f
e2e_wait_for "Print to" 5 || fail "File > Print > File did not open its dialog"
e2e_send_raw "report"
keys Enter
keys Enter
e2e_send_raw 'STATE = "OR"'
keys Enter
keys Enter
keys Enter
for _ in $(seq 50); do [ -s REPORT ] && break; sleep 0.1; done
[ -s REPORT ] || fail "no file REPORT was written"
grep -q "Portland" REPORT || fail "REPORT does not list the Oregon customers"
grep -q "Springfield" REPORT && fail "REPORT lists customers the FOR condition leaves out"

e2e_stop M-x
# Another program reads the change: the export shows the edited name.
"$E2E_BUILD/dovrel" --export demo/customer.dbf --fields NAME | tr -d '\r' | grep -qxF '"Sommer, Alma B."' ||
    fail "the edited name is not in the table"
echo "the README's tour works as written"
