#!/usr/bin/env bash
# Pasting in a real terminal (tmux, whose paste-buffer -p brackets the
# text as a terminal does when the program asks for it): "z" and Enter
# pasted into the window is dropped with a word and the table stays whole
# (the same bytes, the same record count); a long paste holding Enter, Esc
# and command letters into the Locate entry stays in the entry, and the
# form is still there to be left with Esc. Also "Z" and Enter typed at once
# (as a terminal without bracketed paste sends a paste) only ask: the Enter
# typed ahead does not answer the question.
# Called as: bash paste.sh <build dir> <source dir>; exit 77 = skipped.
set -u
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"
e2e_demo_tables
cd "$DATA" || fail "no demo folder"
cp customer.dbf "$E2E_TMP/before.dbf"
count() { "$E2E_BUILD/dovrel" --export customer.dbf --fields CUSTNO --deleted | tail -n +2 | wc -l; }
records=$(count)

e2e_start xterm-256color "$E2E_BUILD/dovrel" customer.dbf custname.ntx
wait_row 6 "Record:1/$records" || fail "the demo table did not open"

e2e_tmux set-buffer -b dovrel "$(printf 'z\r')"
e2e_tmux paste-buffer -p -b dovrel -t "$E2E_SESSION"
e2e_wait_for "Pasted text is taken only by an entry field" 5 || fail "no word about the dropped paste"
e2e_capture | grep -qF "to confirm ZAP" && fail "the paste reached the Zap question"
line 6 | grep -qF "Record:1/$records" || fail "the record count changed"

# Locate: the paste stays in the condition entry.
keys l
e2e_wait_for "Locate For" 5 || fail "no Locate entry"
long="STATE = 'XX'$(printf '\r')A$(printf '\r\033')Z$(printf '\r')"
for i in $(seq 30); do long+="AAAA$(printf '\r\033')"; done
e2e_tmux set-buffer -b dovrel "$long"
e2e_tmux paste-buffer -p -b dovrel -t "$E2E_SESSION"
sleep 0.5
e2e_capture | grep -qF "Locate For : A AAAA AAAA AAAA" || fail "the paste's end is not in the Locate entry"
keys Home
e2e_capture | grep -qF "Locate For : STATE = 'XX' A Z AAAA" || fail "the paste's start is not in the Locate entry"
line 6 | grep -qF "Record:1/$records" || fail "the paste added records"
keys Escape
e2e_wait_for "Record:1/$records" 5 || fail "Esc did not leave the Locate entry"
e2e_capture | grep -qF "Locate For" && fail "the Locate entry stayed"

# Z and Enter arriving together: the question is asked and waits.
e2e_send_raw "$(printf 'Z\r')"
e2e_wait_for "to confirm ZAP" 5 || fail "Z did not ask"
sleep 0.5
e2e_capture | grep -qF "to confirm ZAP" || fail "the Enter typed ahead answered the question"
keys Escape
e2e_wait_for "Record:1/$records" 5 || fail "the window did not come back after the question"

e2e_stop M-x
cmp -s customer.dbf "$E2E_TMP/before.dbf" || fail "the table's bytes changed"
[ "$(count)" = "$records" ] || fail "the record count changed"
echo "ok"
