#!/usr/bin/env bash
# The program in a real terminal (tmux): started without arguments it shows
# the title line with the date and a ticking clock, the menu bar, the
# desktop; Esc twice leaves the File menu and the bar; Alt-X, and on a
# second run the File menu's eXit, end it with status 0 and the terminal
# settings as they were.
# Called as: bash shell_start.sh <build dir> <source dir>; exit 77 = skipped.
set -u
build=${1:?build dir}
prog="$(cd "$build" 2>/dev/null && pwd)/dovrel"
command -v tmux >/dev/null 2>&1 || { echo "tmux not installed"; exit 77; }
[ -x "$prog" ] || { echo "no $prog"; exit 77; }

sock="dovrel-shell-$$"
work=$(mktemp -d)
cleanup() { tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; echo "--- screen:"; tmux -L "$sock" capture-pane -p 2>/dev/null; exit 1; }
screen() { tmux -L "$sock" capture-pane -p; }
# wait_for TEXT [seconds]: until the screen shows TEXT.
wait_for() {
    local text=$1 limit=${2:-10} i
    for ((i = 0; i < limit * 10; i++)); do
        screen | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    return 1
}

cd "$work"
tmux -L "$sock" new-session -d -x 80 -y 25 \
    "stty -a > before.txt; '$prog'; echo \"EXITED rc=\$?\"; stty -a > after.txt; sleep 60" ||
    { echo "tmux could not start"; exit 77; }

wait_for "Dovrel  Version 1.0" || fail "no title line"
row0=$(screen | sed -n 1p)
title_col=$(awk -v s="$row0" 'BEGIN { print index(s, "Dovrel  Version 1.0") - 1 }')
[ "$title_col" = 30 ] || fail "title at column $title_col, expected 30"
date_text=$(LC_ALL=C date '+%B %-d, %Y')
[ "${row0:1:${#date_text}}" = "$date_text" ] || fail "date '${row0:1:${#date_text}}' expected '$date_text'"
screen | sed -n 2p | grep -q "File  Index  Fields  Edit  Record  Window  Help" || fail "no menu bar"
screen | sed -n 5p | grep -q "Open\.\.\." || fail "File menu not pulled down on the first turn"
screen | sed -n 20p | grep -q "▒▒▒▒▒▒▒▒▒▒" || fail "no desktop"

# The clock: seven cells ending in am/pm whose separator blinks.
seen_colon=0 seen_blank=0
for ((i = 0; i < 30; i++)); do
    clock=$(screen | sed -n 1p | cut -c73-79)
    [[ "$clock" =~ [ap]m$ ]] || fail "clock text '$clock'"
    # " 9:30am": the separator is the third cell.
    [[ "${clock:2:1}" == ":" ]] && seen_colon=1
    [[ "${clock:2:1}" == " " ]] && seen_blank=1
    [ $seen_colon = 1 ] && [ $seen_blank = 1 ] && break
    sleep 0.1
done
[ $seen_colon = 1 ] && [ $seen_blank = 1 ] || fail "clock separator does not blink"

tmux -L "$sock" send-keys Escape
sleep 0.3
tmux -L "$sock" send-keys Escape
sleep 0.3
screen | sed -n 5p | grep -q "Open\.\.\." && fail "File menu still open after Esc"
tmux -L "$sock" send-keys M-x
wait_for "EXITED rc=0" || fail "no exit through Alt-X"
sleep 0.3
diff before.txt after.txt >/dev/null || fail "terminal settings changed: $(diff before.txt after.txt)"

# Again, leaving through the File menu's eXit prompt (its hot letter).
tmux -L "$sock" kill-server 2>/dev/null
rm -f before.txt after.txt
tmux -L "$sock" new-session -d -x 80 -y 25 \
    "stty -a > before.txt; '$prog'; echo \"EXITED rc=\$?\"; stty -a > after.txt; sleep 60" ||
    fail "tmux could not start again"
wait_for "Open..." || fail "no File menu on the second start"
tmux -L "$sock" send-keys x
wait_for "EXITED rc=0" || fail "no exit through File > eXit"
sleep 0.3
diff before.txt after.txt >/dev/null || fail "terminal settings changed after File > eXit"
echo "ok"
