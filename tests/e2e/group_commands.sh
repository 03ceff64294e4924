#!/usr/bin/env bash
# Group changes in a real terminal (tmux), as a newcomer meets them on the
# demo table: D deletes the customers of one state (a FOR condition), L
# finds one of them and Del takes its mark off again, R gives the customers
# of another state a zero balance (the field chosen in the F1 picker), P
# packs; the status row and the record count follow each step, and the
# program's export, its checker and python3-dbf (when installed) agree.
# Called as: bash group_commands.sh <build dir> <source dir>; exit 77 = skipped.
set -u
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"
e2e_demo_tables
cd "$DATA" || fail "no demo folder"

# One line per record: deleted flag, CUSTNO, STATE, BALANCE.
state() { "$E2E_BUILD/dovrel" --export customer.dbf --fields CUSTNO,STATE,BALANCE --deleted | tail -n +2 | tr -d "\r"; }
deleted() { state | grep -c '^true,'; }
total=$(state | wc -l)
pre=$(deleted)  # the demo table comes with a few records deleted
il=$(state | awk -F, '$1 == "false" && $3 == "IL"' | wc -l)
or=$(state | awk -F, '$3 == "OR"' | wc -l)
[ "$il" -gt 1 ] && [ "$or" -gt 0 ] || fail "the demo table has no customers in IL or OR"
# Waits until the dialog whose title is given has gone.
gone() {
    local i
    for ((i = 0; i < 100; i++)); do
        e2e_capture | grep -qF -- "$1" || return 0
        sleep 0.1
    done
    return 1
}

e2e_start xterm-256color "$E2E_BUILD/dovrel" customer.dbf custname.ntx
wait_row 6 "Record:1/$total" || fail "the demo table did not open"

# D: Delete is offered on a live record; FOR chooses the IL customers.
keys d
e2e_wait_for "Highlight choice" 5 || fail "D did not show the choice"
e2e_capture | grep -qF " Delete     unDelete " || fail "the two prompts are not shown"
keys Enter
e2e_wait_for "0=All or Next # of records" 5 || fail "the FOR/WHILE/SCOPE form is not shown"
e2e_send_raw 'STATE = "IL"'
keys Enter Enter Enter
gone "Delete/unDelete" || fail "the delete dialog did not end"
[ "$(deleted)" -eq $((pre + il)) ] || fail "$(deleted) records deleted, expected $pre and the $il in IL"

# L to the first of them: the status row says so; Del takes the mark off.
keys l
e2e_wait_for "Locate For :" 5 || fail "L did not ask for the condition"
e2e_send_raw 'STATE = "IL"'
keys Enter
wait_row 6 "«Deleted»" || fail "the located IL customer is not shown as deleted"
keys DC
for ((i = 0; i < 50; i++)); do line 6 | grep -qF "«Deleted»" || break; sleep 0.1; done
line 6 | grep -qF "«Deleted»" && fail "Del did not take the mark off"
[ "$(deleted)" -eq $((pre + il - 1)) ] || fail "after Del $(deleted) records are deleted, expected $((pre + il - 1))"

# R: F1's picker opens on the field entry; BALANCE is the ninth field.
keys r
e2e_wait_for "Field " 5 || fail "R did not show the replace dialog"
e2e_wait_for "Field  ←" 5 || fail "the field picker did not open"
keys Down Down Down Down Down Down Down Down
keys Enter
e2e_wait_for "BALANCE" 5 || fail "the picked field is not in the entry"
e2e_send_raw "0"
keys Enter
e2e_send_raw 'STATE = "OR"'
keys Enter Enter Enter
gone "[ Replace ]" || fail "the replace dialog did not end"
state | awk -F, '$3 == "OR" && $4 + 0 != 0 { bad = 1 } END { exit bad }' || fail "a customer in OR kept a balance"

# P: confirmed with Enter; the window shows the smaller count.
keys p
e2e_wait_for "to confirm PACK" 5 || fail "P did not ask for the confirmation"
keys Enter
left=$((total - pre - il + 1))
# The window stays on the record it was on, now counted among $left.
wait_row 6 "/$left " 10 || fail "the record count did not become $left after the pack"

e2e_stop M-x
[ "$(state | wc -l)" -eq "$left" ] || fail "the packed table has $(state | wc -l) records, expected $left"
[ "$(deleted)" -eq 0 ] || fail "the packed table still has deleted records"
"$E2E_BUILD/dovrel" --verify customer.dbf custname.ntx >/dev/null || fail "the table or its index does not pass the checker"
if /usr/bin/python3 -c 'import dbf' 2>/dev/null; then
    peer=$(/usr/bin/python3 "$E2E_SOURCE/tests/interop/read_dbf.py" dbf customer.dbf | head -1)
    [ "$peer" = "count=$left" ] || fail "python3-dbf reads $peer, expected count=$left"
fi
echo "ok"
