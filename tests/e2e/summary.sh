# A table and its index named on the command line in a real terminal: the
# start-up keystrokes open them in window 1, Alt-F2 shows the environment
# summary with the table's slot and its index file, Esc gives the table
# window back, and Alt-X ends the program with the terminal as it was found.
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"

PROGRAM="$E2E_BUILD/dovrel"
MKDEMO="$E2E_BUILD/dovrel_mkdemo"
[ -x "$PROGRAM" ] || { echo "dovrel is not built: skipped"; exit 77; }
[ -x "$MKDEMO" ] || { echo "dovrel_mkdemo is not built: skipped"; exit 77; }

cd "$E2E_TMP" || exit 1
"$MKDEMO" "$E2E_TMP" >/dev/null || e2e_fail "the demo tables could not be written"

e2e_start xterm-256color "$PROGRAM" customer.dbf custname.ntx
e2e_wait_for "CUSTOMER.DBF  < Window  1 >" 10 || e2e_fail "the table named on the command line was not opened"
e2e_wait_for "Record:1/" 5 || e2e_fail "the table window shows no record counter"

e2e_send M-F2
e2e_wait_for "Environment Summary" 5 || e2e_fail "Alt-F2 did not show the environment summary"
e2e_capture | grep -qE "1\. CUSTOMER\.DBF +(local|FUSE|NFS|SMB) 1\. CUSTNAME\.NTX" ||
    e2e_fail "the summary does not list window 1's table, its file system and its index"
e2e_capture | grep -qF "DATABASE FILES" || e2e_fail "the summary has no column captions"

e2e_send Escape
for i in $(seq 50); do e2e_capture | grep -qF "Environment Summary" || break; sleep 0.1; done
e2e_capture | grep -qF "Environment Summary" && e2e_fail "Esc did not close the summary"
e2e_wait_for "Record:1/" 5 || e2e_fail "the table window was not given back after the summary"

e2e_stop M-x
echo "ok: summary"
exit 0
