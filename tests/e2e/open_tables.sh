#!/usr/bin/env bash
# Opening tables as users meet them, in a real terminal (tmux): a table
# named on the command line that does not exist (the index keystrokes
# after it must not answer the notice), and a read-only copy of the demo
# table, which opens, browses and refuses an edit with its reason. The
# read-only copy is opened as an unprivileged user when the test runs as
# root, who may write any file. No byte of the table changes.
# Called as: bash open_tables.sh <build dir> <source dir>; exit 77 = skipped.
set -u
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"
e2e_demo_tables
cd "$DATA" || fail "no data folder"

# A missing table with an index: the notice waits for the user's key.
e2e_start xterm-256color "$E2E_BUILD/dovrel" missing.dbf custname.ntx
wait_row 25 "File not Found... Press any key" || fail "no notice for the missing table"
sleep 1
line 25 | grep -qF "File not Found... Press any key" || fail "the notice did not wait"
keys Space
sleep 0.5
line 25 | grep -qF "File not Found" && fail "the notice stayed after a key"
e2e_capture | grep -qF "Record:" && fail "a window opened"
e2e_stop M-x

# A read-only copy of the demo table.
cp customer.dbf ro.dbf && cp customer.dbt ro.dbt 2>/dev/null
chmod 0444 ro.dbf
chmod 0755 "$E2E_TMP" "$DATA"
before=$(sha256sum ro.dbf)
run=("$E2E_BUILD/dovrel" ro.dbf)
if [ "$(id -u)" = 0 ]; then
    command -v setpriv >/dev/null || { echo "setpriv is not installed"; exit 77; }
    run=(setpriv --reuid=65534 --regid=65534 --clear-groups "${run[@]}")
fi
e2e_start xterm-256color "${run[@]}"
e2e_wait_for "Opened read-only" 10 || fail "no read-only notice"
keys Space
wait_row 6 "Record:1/" || fail "the read-only table did not open"
e2e_capture | grep -qF "RO.DBF [read-only]" || fail "the title does not say read-only"
keys Down Down PgDn
wait_row 6 "Record:" || fail "the browse does not move"
# Enter edits the row: refused with the reason, no retry question.
keys Enter
e2e_wait_for "This table is read-only" 5 || fail "the edit was not refused with a message"
e2e_capture | grep -qF "Retry (Y/N)" && fail "a retry question was asked"
keys Space
sleep 0.3
e2e_capture | grep -qF "This table is read-only" && fail "the refusal stayed"
e2e_stop M-x
[ "$(sha256sum ro.dbf)" = "$before" ] || fail "the read-only table changed"
echo "ok"
