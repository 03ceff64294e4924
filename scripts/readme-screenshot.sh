#!/usr/bin/env bash
# Recaptures the README's text screenshot from the real program: writes the
# demo tables into a temporary folder, runs build/dovrel on them in an
# 80x25 tmux pane, captures the screen once the window is drawn and puts it
# between the README's screenshot markers. Run it after a change to what the
# first screen shows:  bash scripts/readme-screenshot.sh [build dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
readme="$top/README.md"
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }
[ -x "$build/dovrel" ] || { echo "no $build/dovrel: run make build first" >&2; exit 1; }
grep -q '^<!-- screenshot: begin -->$' "$readme" || { echo "no screenshot markers in README.md" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/dovrel-shot.XXXXXX")
sock="dovrel-shot-$$"
trap 'tmux -L "$sock" kill-server >/dev/null 2>&1; rm -rf "$tmp"' EXIT
"$build/dovrel" --demo "$tmp/demo" >/dev/null
printf 'set -g default-terminal "xterm-256color"\nset -g status off\nset -g escape-time 0\n' >"$tmp/tmux.conf"
tmux -L "$sock" -f "$tmp/tmux.conf" new-session -d -s shot -x 80 -y 25 -c "$tmp/demo" \
    "DOVREL_NOMOUSE=1 $(printf '%q' "$build/dovrel") customer.dbf custname.ntx; sleep 60"
for _ in $(seq 100); do
    tmux -L "$sock" capture-pane -p -t shot | grep -q 'Record:1/' && break
    sleep 0.1
done
sleep 0.5
tmux -L "$sock" capture-pane -p -t shot | sed 's/[[:space:]]*$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >"$tmp/screen"
grep -q 'Record:1/' "$tmp/screen" || { cat "$tmp/screen"; echo "the demo window did not appear" >&2; exit 1; }
tmux -L "$sock" send-keys -t shot M-x

awk -v shot="$tmp/screen" '
    /^<!-- screenshot: begin -->$/ { print; print "```"; while ((getline l < shot) > 0) print l; print "```"; skip = 1; next }
    /^<!-- screenshot: end -->$/ { skip = 0 }
    !skip { print }
' "$readme" >"$tmp/README.md"
mv "$tmp/README.md" "$readme"
echo "README.md screenshot recaptured"
