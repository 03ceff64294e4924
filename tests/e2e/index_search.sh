#!/usr/bin/env bash
# Indexes and searching in a real terminal (tmux), as a newcomer meets them:
# the demo table opens with its name index; Index, New creates an index on
# CITY; Ctrl-H makes it control; S seeks a city; L locates a customer
# number; G goes to a record number. After each the window is drawn again on
# the record the command chose, its record counter says so, and the rows
# follow the controlling index. Expected records come from the program's own
# export of the same table. Alt-X ends with the terminal settings as they
# were.
# Called as: bash index_search.sh <build dir> <source dir>; exit 77 = skipped.
set -u
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"
e2e_demo_tables
cd "$DATA" || fail "no demo folder"

# CUSTNO of every record, in natural order (line n = record n).
"$E2E_BUILD/dovrel" --export customer.dbf --fields CUSTNO,CITY --deleted | tail -n +2 | tr -d "\r" | cut -d, -f2- >"$E2E_TMP/natural"
recno_of() { awk -F, -v c="$1" '$1 == c { print NR; exit }' "$E2E_TMP/natural"; }
total=$(wc -l <"$E2E_TMP/natural")

e2e_start xterm-256color "$E2E_BUILD/dovrel" customer.dbf custname.ntx
wait_row 6 "Record:1/$total" || fail "the demo table did not open on record 1"

# Index, New: number 2, the name typed in lower case, then the key.
keys M-i
keys n
wait_row 21 "Index Create 2" || fail "New does not offer index number 2"
e2e_send_raw "city"
keys Enter
wait_row 21 "Index Expression for file: CITY.NTX" || fail "no expression form for CITY.NTX"
e2e_send_raw "CITY"
keys Enter
e2e_wait_for "Record:1/$total" 10 || fail "the window did not come back on record 1 after New"
[ -f CITY.NTX ] || fail "CITY.NTX was not written"
"$E2E_BUILD/dovrel" --verify customer.dbf CITY.NTX >/dev/null || fail "CITY.NTX does not pass the checker"
"$E2E_BUILD/dovrel" --export customer.dbf --index CITY.NTX --fields CUSTNO,CITY --deleted | tail -n +2 | tr -d "\r" | cut -d, -f2- >"$E2E_TMP/bycity"

# Ctrl-H: the list of two; CITY's key shows under it when highlighted.
keys C-h
wait_for_list() { e2e_wait_for "Select file to make current controlling index" 10; }
wait_for_list || fail "Ctrl-H did not show the index list"
keys Down
e2e_wait_for "CITY" 5 || fail "the highlighted index's key is not shown"
keys Enter
keys C-PageUp
first=$(head -1 "$E2E_TMP/bycity" | cut -d, -f1)
wait_row 9 "$first" || fail "after Ctrl-H the top record is not the first in city order ($first)"
e2e_wait_for "Record:$(recno_of "$first")/$total" 5 || fail "the record counter does not show the first record in city order"

# S: the first customer whose city begins with the text.
city=$(sed -n '30p' "$E2E_TMP/bycity" | cut -d, -f2)
prefix=${city:0:4}
want=$(awk -F, -v p="$prefix" 'index($2, p) == 1 { print $1; exit }' "$E2E_TMP/bycity")
keys s
e2e_wait_for "Seek:" 5 || fail "S did not ask for the seek value"
e2e_send_raw "$prefix"
keys Enter
e2e_wait_for "Record:$(recno_of "$want")/$total" 10 || fail "Seek $prefix did not reach customer $want"
e2e_capture | grep -q "│ *$want│" || fail "customer $want is not shown after the seek"

# L: a customer number further on in the controlling order.
target=$(sed -n '50p' "$E2E_TMP/bycity" | cut -d, -f1)
keys l
e2e_wait_for "Locate For :" 5 || fail "L did not ask for the condition"
e2e_send_raw "CUSTNO = $target"
keys Enter
e2e_wait_for "Record:$(recno_of "$target")/$total" 10 || fail "Locate did not reach customer $target"
e2e_capture | grep -q "│ *$target│" || fail "customer $target is not shown after the locate"

# G: record 9 by number (one digit in an entry of two places, so Enter ends
# it; a full entry would end on its own and Enter would reach the window).
keys g
e2e_wait_for "GoTo Record #" 5 || fail "G did not ask for the record number"
e2e_send_raw "9"
keys Enter
e2e_wait_for "Record:9/$total" 10 || fail "Go to did not reach record 9"
nine=$(sed -n '9p' "$E2E_TMP/natural" | cut -d, -f1)
e2e_capture | grep -q "│ *$nine│" || fail "record 9 (customer $nine) is not shown"

e2e_stop M-x
echo "ok"
