# The program itself in a real terminal: it starts with the File menu
# pulled down and the clock running, Esc closes the menu, a click shows the
# program's own mouse pointer where it was made (byte 11 over the desktop's
# shade), Alt-X ends it with status 0 and the terminal as it was found.
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"

PROGRAM="$E2E_BUILD/dovrel"
[ -x "$PROGRAM" ] || { echo "dovrel is not built: skipped"; exit 77; }

cd "$E2E_TMP" || exit 1
for TERM_TYPE in xterm-256color tmux-256color; do
    e2e_start "$TERM_TYPE" "$PROGRAM"
    e2e_wait_for "Open a Database File" 10 || e2e_fail "$TERM_TYPE: no File menu at start"
    e2e_wait_for "New..." 2 || e2e_fail "$TERM_TYPE: the File menu is not pulled down"
    # The clock's seven cells end the title line: 12-hour time, a or p, m.
    e2e_capture | head -1 | sed 's/ *$//' | grep -qE '[ 1][0-9][: ][0-5][0-9][ap]m$' ||
        e2e_fail "$TERM_TYPE: no clock at the end of the title line"
    e2e_send Escape
    for i in $(seq 50); do e2e_capture | grep -qF "New..." || break; sleep 0.1; done
    e2e_capture | grep -qF "New..." && e2e_fail "$TERM_TYPE: Esc did not close the menu"
    # A click on the desktop: the pointer is drawn there while the program waits.
    [ "$(e2e_cell 10 40)" = "▒" ] || e2e_fail "$TERM_TYPE: the desktop is not where expected"
    e2e_click 10 40
    e2e_wait_for_cell 10 40 "♂" 5 || e2e_fail "$TERM_TYPE: no pointer at the clicked cell"
    e2e_click 12 30
    e2e_wait_for_cell 12 30 "♂" 5 || e2e_fail "$TERM_TYPE: the pointer did not follow the click"
    [ "$(e2e_cell 10 40)" = "▒" ] || e2e_fail "$TERM_TYPE: the old pointer cell was not put back"
    e2e_stop M-x
    echo "ok: $TERM_TYPE"
done
exit 0
