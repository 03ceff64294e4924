# The key decoder in a real terminal: keys and mouse sent through tmux to
# the key-echo helper under each terminal type, read back from its screen,
# and the terminal given back as it was found.
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"

ECHO="$E2E_BUILD/tests/dovrel_keyecho"
[ -x "$ECHO" ] || { echo "dovrel_keyecho is not built: skipped"; exit 77; }

# expect <what> <line>: the line appears among the newest two (a press
# logs its press line and then the mouse line). No two checks in a row
# expect the same line, so an old line never passes for a new one.
expect() {
    e2e_wait_for_last "$2" 2 5 || e2e_fail "$TERM_TYPE: $1: expected '$2'"
}

# Keys as tmux sends them: tmux encodes them the same way whatever the
# pane's terminal type, but the program's set-up differs by type.
key_sample() {
    e2e_send Enter;   expect Enter "key 13 flags 0"
    if [ "$LONE_ESC" = yes ]; then e2e_send Escape; expect Esc "key 27 flags 0"; fi
    e2e_send Tab;     expect Tab "key 9 flags 0"
    e2e_send BTab;    expect Shift-Tab "key 271 flags .*"
    e2e_send BSpace;  expect Backspace "key 8 flags 0"
    e2e_send Up;      expect Up "key 5 flags 0"
    e2e_send S-Up;    expect Shift-Up "key 5 flags 2"
    e2e_send PPage;   expect PgUp "key 18 flags 0"
    e2e_send C-NPage; expect Ctrl-PgDn "key 30 flags 4"
    e2e_send C-Left;  expect Ctrl-Left "key 26 flags 4"
    e2e_send C-Right; expect Ctrl-Right "key 2 flags 4"
    e2e_send Home;    expect Home "key 1 flags 0"
    e2e_send C-End;   expect Ctrl-End "key 23 flags 4"
    e2e_send DC;      expect Del "key 7 flags 0"
    e2e_send IC;      expect Ins "key 22 flags 0"
    e2e_send F1;      expect F1 "key 28 flags 0"
    e2e_send F2;      expect F2 "key -1 flags 0"
    e2e_send F10;     expect F10 "key -9 flags 0"
    e2e_send M-F1;    expect Alt-F1 "key -30 flags 0"
    e2e_send F12;     expect "F12 (lone Alt stand-in)" "key 5001 flags 0"
    e2e_send M-f;     expect Alt-F "key 289 flags 0"
    e2e_send M-1;     expect Alt-1 "key 376 flags 0"
    e2e_send C-e;     expect Ctrl-E "key 5 flags 0"
    e2e_send x;       expect x "key 120 flags 0"
    e2e_send_raw "é"; expect "é (UTF-8)" "key 130 flags 0"
}

mouse_sample() {
    # A left click at row 10, column 20 (1-based 21;11 in the report).
    e2e_send_raw $'\e[<0;21;11M'; expect "left press" "press 10 20 1"
    e2e_send_raw $'\e[<0;21;11m'; expect "left release" "mouse 10 20 0"
    # A right click.
    e2e_send_raw $'\e[<2;5;3M';   expect "right press" "press 2 4 2"
    e2e_send_raw $'\e[<2;5;3m';   expect "right release" "mouse 2 4 0"
    # A drag with the left button from (5,5) to (7,9).
    e2e_send_raw $'\e[<0;6;6M';   expect "drag press" "press 5 5 1"
    e2e_send_raw $'\e[<32;8;7M';  expect "drag motion" "mouse 6 7 1"
    e2e_send_raw $'\e[<32;10;8M'; expect "drag motion" "mouse 7 9 1"
    e2e_send_raw $'\e[<0;10;8m';  expect "drag release" "mouse 7 9 0"
}

for TERM_TYPE in xterm-256color tmux-256color screen-256color; do
    e2e_start "$TERM_TYPE" "$ECHO"
    e2e_wait_for "keyecho ready" 10 || e2e_fail "$TERM_TYPE: the helper did not start"
    LONE_ESC=yes key_sample
    mouse_sample
    e2e_stop '!' '!' '!'
    echo "ok: $TERM_TYPE"
done

# Inside a real GNU screen (when it is installed), which re-encodes every
# key for its own terminal type. GNU screen holds a lone Esc until the next
# key comes, so Esc is not part of its sample.
if command -v screen >/dev/null 2>&1; then
    TERM_TYPE="GNU screen"
    printf 'startup_message off\nescape ^]]\n' >"$E2E_TMP/screenrc"
    e2e_start tmux-256color screen -c "$E2E_TMP/screenrc" -T screen-256color "$ECHO"
    e2e_wait_for "keyecho ready" 10 || e2e_fail "GNU screen: the helper did not start"
    LONE_ESC=no key_sample
    e2e_send_raw $'\e[<0;21;11M'; expect "left press" "press 10 20 1"
    e2e_send_raw $'\e[<0;21;11m'; expect "left release" "mouse 10 20 0"
    e2e_stop '!' '!' '!'
    echo "ok: GNU screen"
else
    echo "GNU screen is not installed: its run is left out"
fi

# The Linux console's own sequences, written raw to a pane of that type.
TERM_TYPE=linux
e2e_start linux "$ECHO"
e2e_wait_for "keyecho ready" 10 || e2e_fail "linux: the helper did not start"
e2e_send_raw $'\e[[A'; expect F1 "key 28 flags 0"
e2e_send_raw $'\e[[E'; expect F5 "key -4 flags 0"
e2e_send_raw $'\e[1~'; expect Home "key 1 flags 0"
e2e_send_raw $'\e[4~'; expect End "key 6 flags 0"
e2e_send_raw $'\e[A';  expect Up "key 5 flags 0"
e2e_send_raw $'\ex';   expect Alt-X "key 301 flags 0"
e2e_send_raw $'\x7f';  expect Backspace "key 8 flags 0"
e2e_stop '!' '!' '!'
echo "ok: linux"
exit 0
