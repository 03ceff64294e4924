# Shared helpers for the end-to-end tests in a real terminal (tmux).
#
# A script sources this file, calls e2e_init with the build and source
# directories it was given, starts a program with e2e_start, drives it
# with e2e_send / e2e_send_raw / e2e_send_hex, reads the screen with
# e2e_capture or waits for a text with e2e_wait_for, and ends it with
# e2e_stop, which also checks that the terminal settings are the same
# after the program as before it. Every tmux server runs on its own socket
# and is killed on exit, whatever happens. A missing tmux skips the test
# (exit 77). A failed check prints the screen and exits 1.
#
#   source "$2/tests/e2e/lib.sh"; e2e_init "$1" "$2"
#   e2e_start xterm-256color "$E2E_BUILD/dovrel"
#   e2e_wait_for "File" 10 || e2e_fail "no menu bar"
#   e2e_send F10; e2e_stop

E2E_SOCKET=""
E2E_TMP=""
E2E_SESSION=e2e

e2e_init() {
    E2E_BUILD=$(cd "$1" && pwd)
    E2E_SOURCE=$(cd "$2" && pwd)
    if ! command -v tmux >/dev/null 2>&1; then
        echo "tmux is not installed: end-to-end test skipped"
        exit 77
    fi
    E2E_SOCKET="dovrel-e2e-$$-$RANDOM"
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/dovrel-e2e.XXXXXX")
    trap e2e_cleanup EXIT
}

e2e_cleanup() {
    [ -n "$E2E_SOCKET" ] && tmux -L "$E2E_SOCKET" kill-server >/dev/null 2>&1
    [ -n "$E2E_TMP" ] && rm -rf "$E2E_TMP"
}

e2e_tmux() { tmux -L "$E2E_SOCKET" "$@"; }

# e2e_demo_tables: skips the test (exit 77) without the program or the demo
# writer, then writes the demo tables into DATA ($E2E_TMP/data).
e2e_demo_tables() {
    [ -x "$E2E_BUILD/dovrel" ] || { echo "no $E2E_BUILD/dovrel"; exit 77; }
    [ -x "$E2E_BUILD/dovrel_mkdemo" ] || { echo "no $E2E_BUILD/dovrel_mkdemo"; exit 77; }
    DATA="$E2E_TMP/data"
    "$E2E_BUILD/dovrel_mkdemo" "$DATA" >/dev/null || e2e_fail "the demo tables were not written"
}

# e2e_start TERM program [args...]: starts the program in a fresh 80x25
# pane whose terminal type is TERM. The pane records the terminal settings
# before and after the program and its exit status.
e2e_start() {
    local term=$1
    shift
    e2e_tmux kill-server >/dev/null 2>&1
    rm -f "$E2E_TMP/before" "$E2E_TMP/after" "$E2E_TMP/status"
    printf 'set -g default-terminal "%s"\nset -g escape-time 0\nset -g status off\n' "$term" >"$E2E_TMP/tmux.conf"
    local q=""
    for a in "$@"; do q+=" $(printf '%q' "$a")"; done
    local t=$(printf '%q' "$E2E_TMP")
    e2e_tmux -f "$E2E_TMP/tmux.conf" new-session -d -s "$E2E_SESSION" -x 80 -y 25 \
        "stty -a >$t/before; $q; echo \$? >$t/status.tmp; stty -a >$t/after; mv $t/status.tmp $t/status; sleep 600"
}

# Keys as tmux names them (Up, C-Left, M-f, F1, BTab, "abc" ...).
e2e_send() { e2e_tmux send-keys -t "$E2E_SESSION" "$@"; }
# Bytes written to the program as they stand.
e2e_send_raw() { e2e_tmux send-keys -t "$E2E_SESSION" -l "$1"; }
# Bytes given in hexadecimal: e2e_send_hex 1b 5b 41
e2e_send_hex() { e2e_tmux send-keys -t "$E2E_SESSION" -H "$@"; }

# The screen as text, one line per row.
e2e_capture() { e2e_tmux capture-pane -p -t "$E2E_SESSION"; }

# e2e_wait_for text [seconds]: waits until the text is on the screen.
e2e_wait_for() {
    local text=$1 limit=${2:-10}
    local end=$((SECONDS + limit))
    while [ $SECONDS -le $end ]; do
        e2e_capture | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    return 1
}

# e2e_wait_for_line regex [seconds]: the same for a whole-line pattern.
e2e_wait_for_line() {
    local re=$1 limit=${2:-10}
    local end=$((SECONDS + limit))
    while [ $SECONDS -le $end ]; do
        e2e_capture | sed 's/ *$//' | grep -qE -- "^$re\$" && return 0
        sleep 0.1
    done
    return 1
}

# e2e_last_lines n: the last n rows that are not blank.
e2e_last_lines() { e2e_capture | sed 's/ *$//' | grep -v '^$' | tail -n "$1"; }

# e2e_wait_for_last regex n [seconds]: waits until one of the last n
# non-blank rows is exactly the pattern (for programs that log at the bottom).
e2e_wait_for_last() {
    local re=$1 n=$2 limit=${3:-10}
    local end=$((SECONDS + limit))
    while [ $SECONDS -le $end ]; do
        e2e_last_lines "$n" | grep -qE -- "^$re\$" && return 0
        sleep 0.05
    done
    return 1
}

# e2e_cell row col: the character shown at (row, col), both 0-based.
e2e_cell() {
    local line
    line=$(e2e_capture | sed -n "$(($1 + 1))p")
    LC_ALL=C.UTF-8 bash -c 'l=$1; printf "%s" "${l:$2:1}"' _ "$line" "$2"
}

# e2e_wait_for_cell row col char [seconds]
e2e_wait_for_cell() {
    local end=$((SECONDS + ${4:-10}))
    while [ $SECONDS -le $end ]; do
        [ "$(e2e_cell "$1" "$2")" = "$3" ] && return 0
        sleep 0.05
    done
    return 1
}

# e2e_click row col [button]: a press and a release of the button (0 left,
# 2 right) at the 0-based cell, as an SGR mouse report.
e2e_click() {
    local b=${3:-0}
    e2e_send_raw $'\e'"[<$b;$(($2 + 1));$(($1 + 1))M"
    sleep 0.05
    e2e_send_raw $'\e'"[<$b;$(($2 + 1));$(($1 + 1))m"
}

# ---- short helpers for scenario scripts -------------------------------

fail() { e2e_fail "$@"; }
# line N: screen row N, 1-based.
line() { e2e_capture | sed -n "${1}p"; }
# wait_row N TEXT [seconds]: until screen row N shows TEXT.
wait_row() {
    local n=$1 text=$2 limit=${3:-10} i
    for ((i = 0; i < limit * 10; i++)); do
        line "$n" | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    return 1
}
# keys KEY...: sends tmux key names and gives the program time to draw.
keys() { e2e_send "$@"; sleep 0.3; }
# Mouse at screen cell (row, col), 0-based, as SGR reports sent as bytes:
# press, drag with the left button held, release, and a click.
sgr() { e2e_send_hex $(printf '%s' $'\e'"[<$1;$(($3 + 1));$(($2 + 1))$4" | od -An -tx1); sleep 0.15; }
press() { sgr 0 "$1" "$2" M; }
drag() { sgr 32 "$1" "$2" M; }
release() { sgr 0 "$1" "$2" m; }
click() { press "$1" "$2"; release "$1" "$2"; sleep 0.3; }

e2e_fail() {
    echo "FAIL: $*"
    echo "---- screen ----"
    e2e_capture
    echo "----------------"
    exit 1
}

# e2e_stop [keys...]: sends the keys that end the program (if any), waits
# for it to end, and checks its exit status is 0 and that the terminal's
# settings are as they were before it started.
e2e_stop() {
    [ $# -gt 0 ] && e2e_send "$@"
    local end=$((SECONDS + 10))
    while [ ! -f "$E2E_TMP/status" ] && [ $SECONDS -le $end ]; do sleep 0.1; done
    [ -f "$E2E_TMP/status" ] || e2e_fail "the program did not end"
    local status
    status=$(cat "$E2E_TMP/status")
    [ "$status" = 0 ] || e2e_fail "the program ended with status $status"
    if ! diff "$E2E_TMP/before" "$E2E_TMP/after" >/dev/null; then
        diff "$E2E_TMP/before" "$E2E_TMP/after"
        e2e_fail "the terminal settings were not given back"
    fi
}
