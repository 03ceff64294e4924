#!/usr/bin/env bash
# A Visual FoxPro table made by another program, as a user meets it in a
# real terminal (tmux): it opens read-only with its notice, browses to its
# last record, refuses a change, and leaves the file as it was.
# The real sample files are read from ../shared/testdata/real beside the
# source tree or from $DOVREL_REAL_TESTDATA; without them the test skips.
# Called as: bash dialect_vfp.sh <build dir> <source dir>; exit 77 = skipped.
set -u
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"
real=$(realpath -m "${DOVREL_REAL_TESTDATA:-$E2E_SOURCE/../shared/testdata/real}")
src="$real/infused-dbf/dbase_31.dbf"
[ -f "$src" ] || { echo "needs the real-world sample files: no $src (DOVREL_REAL_TESTDATA may name the folder)"; exit 77; }
cp "$src" "$E2E_TMP/dbase_31.dbf"
sum=$(sha256sum <"$E2E_TMP/dbase_31.dbf")
cd "$E2E_TMP" || fail "no temporary folder"

e2e_start xterm-256color "$E2E_BUILD/dovrel" dbase_31.dbf
e2e_wait_for "read-only" 10 || fail "no read-only notice for the Visual FoxPro table"
keys Enter
wait_row 5 "DBASE_31.DBF" || fail "the Visual FoxPro table is not in window 1"
wait_row 6 "Record:1/77" || fail "the record counter does not count its 77 records"
keys C-PageDown
wait_row 6 "Record:77/77" || fail "Ctrl-PgDn did not reach the last record"
# A change is refused with a message, and nothing is written.
keys A
e2e_wait_for "read-only" 5 || fail "Add was not refused as read-only"
keys Enter
e2e_stop M-x
[ "$sum" = "$(sha256sum <dbase_31.dbf)" ] || fail "the Visual FoxPro table was changed"
echo "a Visual FoxPro table opens, browses and stays unchanged"
