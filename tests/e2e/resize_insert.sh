#!/usr/bin/env bash
# A terminal resized while a long command runs (tmux): Ins on the first of
# 1,000,000 records with an index to rebuild, and the window shrunk, grown
# and set back to 80 x 25 at once, while the records move. When the command has ended the screen must be
# exactly what a fresh start of the program on the same table paints (the
# clock's cells aside): a resize is answered by a whole repaint, never by
# a difference against the picture from before it.
# Called as: bash resize_insert.sh <build dir> <source dir>; exit 77 = skipped.
set -u
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"
[ -x "$E2E_BUILD/dovrel" ] || { echo "no $E2E_BUILD/dovrel"; exit 77; }
[ -x /usr/bin/python3 ] || { echo "no /usr/bin/python3"; exit 77; }
cd "$E2E_TMP" || fail "no temporary folder"
N=1000000
# A plain dBASE III table: ID N(8,0), NAME C(20).
/usr/bin/python3 - "$N" <<'PY' || fail "the table was not written"
import struct, sys
n = int(sys.argv[1])
with open("big.dbf", "wb") as f:
    f.write(struct.pack("<BBBBIHH20x", 3, 126, 1, 3, n, 32 + 2 * 32 + 1, 29))
    for name, t, l in ((b"ID", b"N", 8), (b"NAME", b"C", 20)):
        f.write(struct.pack("<11sc4xBB14x", name, t, l, 0))
    f.write(b"\r")
    f.write(b"".join(b" " + str(i).rjust(8).encode() + ("NAME %d" % i).ljust(20).encode() for i in range(1, n + 1)))
    f.write(b"\x1a")
PY
# The screen without the clock (row 0, from column 60).
screen() { e2e_capture | sed '1s/^\(.\{60\}\).*/\1/'; }

"$E2E_BUILD/dovrel" --create-index big.dbf byname.ntx NAME >/dev/null || fail "the index was not built"

e2e_start xterm-256color "$E2E_BUILD/dovrel" big.dbf byname.ntx
wait_row 6 "Record:1/$N" 20 || fail "the table did not open"
e2e_send C-PageUp
sleep 0.3
e2e_send IC
e2e_tmux resize-window -t "$E2E_SESSION" -x 60 -y 20
e2e_tmux resize-window -t "$E2E_SESSION" -x 100 -y 30
e2e_tmux resize-window -t "$E2E_SESSION" -x 80 -y 25
e2e_wait_for "Record:1/$((N + 1))" 60 || fail "the insert did not end"
sleep 0.5
screen >after.txt
e2e_stop M-x
"$E2E_BUILD/dovrel" --verify big.dbf byname.ntx >verify.txt 2>&1 || fail "the table or index is not sound: $(cat verify.txt)"

e2e_start xterm-256color "$E2E_BUILD/dovrel" big.dbf byname.ntx
wait_row 6 "Record:1/$((N + 1))" 20 || fail "the table did not open again"
sleep 0.3
screen >fresh.txt
diff after.txt fresh.txt || fail "the screen after the resizes differs from a fresh repaint"
e2e_stop M-x
echo "ok"
