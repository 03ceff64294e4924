#!/usr/bin/env bash
# Printing in a real terminal (tmux), as a newcomer does it: the demo table
# opens in window 1; File, Print, File... prints the customers of Oregon
# (a FOR condition) to a text file; File, Print, file Structure... prints
# the structure to the printer, here a script standing in for the system's
# spooler (DOVREL_PRINTER) that keeps what it is sent. Both are read back:
# the record listing's header, rule and one line per chosen record, the
# structure listing's fields; the screen is as it was after each dialog.
# Called as: bash printing.sh <build dir> <source dir>; exit 77 = skipped.
set -u
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"
e2e_demo_tables
SPOOL="$E2E_TMP/spool.sh"
printf '#!/bin/sh\ncat > "$1"\n' >"$SPOOL"
chmod +x "$SPOOL"

cd "$E2E_TMP" || fail "no temporary folder"
e2e_start xterm-256color env DOVREL_PRINTER="$SPOOL $E2E_TMP/spooled.prn" \
    "$E2E_BUILD/dovrel" data/customer.dbf data/custname.ntx
wait_row 6 "Record:1/64" || fail "the demo table is not in window 1"
before=$(e2e_capture)

# File, Print, File...: the record dialog.
keys M-f
keys p
keys f
wait_row 4 "[ Print File ]" || fail "no Print File dialog"
line 6 | grep -qF "Print to PRINTER" || fail "the destination does not start as PRINTER"
line 9 | grep -qF "Show Record # Y" || fail "record numbers are not on by default"
e2e_send_raw "oregon.txt"
keys Enter
keys Enter
e2e_send_raw "STATE = 'OR'"
keys Enter
keys Enter
keys Enter
for i in $(seq 50); do [ -s "OREGON.TXT" ] && break; sleep 0.1; done
[ -s "OREGON.TXT" ] || fail "no OREGON.TXT was written"
e2e_wait_for_line "$(printf '%s' "$before" | sed -n 6p | sed 's/ *$//; s/[][\.*^$]/\\&/g')" 5 ||
    fail "the screen was not given back after printing"

tr -d '\r' <OREGON.TXT >oregon.lf
head -1 oregon.lf | grep -qxF "File: DATA/CUSTOMER.DBF / Dovrel" || fail "the listing has no file line: $(head -1 oregon.lf)"
sed -n 3p oregon.lf | grep -q "^Record   CUSTNO   NAME-" || fail "no heading line: $(sed -n 3p oregon.lf)"
sed -n 4p oregon.lf | grep -q "^------ + ------ + ---" || fail "no rule under the headings"
records=$(grep -c '^ *[0-9]* | ' oregon.lf)
oregon=$(grep -cE '^ *[0-9]+ \| .* \| OR +\| ' oregon.lf)
[ "$records" -gt 0 ] || fail "no record lines in the listing"
[ "$records" = "$oregon" ] || fail "$records record lines but $oregon from Oregon"
grep -q "Portland" oregon.lf || fail "no Portland customer in the listing"
tail -1 oregon.lf | grep -q "^------ + ------ + ---" || fail "the listing does not end with the rule"
grep -qF "<  memo  >" oregon.lf || fail "the notes column does not show <  memo  >"
# Every line of the listing is as wide as its rule, counted in characters.
width=$(sed -n 4p oregon.lf | LC_ALL=C.UTF-8 awk '{ print length($0) }')
LC_ALL=C.UTF-8 awk -v w="$width" 'NR > 2 && length($0) != w { bad = 1 } END { exit bad }' oregon.lf ||
    fail "the columns do not line up"

# File, Print, file Structure...: the printer (the stand-in spooler).
keys M-f
keys p
keys s
e2e_wait_for "[ Print Structure ]" 5 || fail "no Print Structure dialog"
e2e_wait_for "Print to PRINTER" 5 || fail "the destination does not start as PRINTER"
keys Enter
for i in $(seq 50); do [ -s spooled.prn ] && break; sleep 0.1; done
[ -s spooled.prn ] || fail "the spooler received nothing"
tr -d '\r' <spooled.prn >spooled.lf
sed -n 2p spooled.lf | grep -qxF "FILE STRUCTURE  /  Dovrel" || fail "the structure listing has no title"
sed -n 4p spooled.lf | grep -qxF "DATA/CUSTOMER.DBF" || fail "the structure listing does not name the table"
grep -qx "CUSTNO        N   6    0" spooled.lf || fail "no CUSTNO line in the structure listing"
grep -qx "BALANCE       N   10   2" spooled.lf || fail "no BALANCE line in the structure listing"
grep -qx "NOTES         M   10   0" spooled.lf || fail "no NOTES line in the structure listing"
[ "$(tail -c 1 spooled.prn | od -An -tx1 | tr -d ' ')" = "0c" ] || fail "the structure listing does not end with a form feed"
e2e_wait_for "Record:1/64" 5 || fail "the window is not back after printing the structure"
e2e_capture | grep -qF "Print Structure" && fail "the dialog stayed on the screen"

e2e_stop M-x
echo "ok"
