#!/usr/bin/env bash
# Tables in their own code pages in a real terminal (tmux): a python-dbf
# table in code page 866 shows its Cyrillic names and takes a Cyrillic name
# typed into the row edit (read back by python-dbf as the 866 bytes); then
# the real tables whose code page is known: javadbf/060.dbf (866, unmarked)
# opened with the command line's /CP866, fp26-accounting/VARIOS.DBF (850,
# unmarked) with a configuration file's CODEPAGE line, and
# pyshp/blockgroups.dbf in 1252 by its language-driver byte (0x57) alone.
# Called as: bash codepage.sh <build dir> <source dir>; exit 77 = skipped.
set -u
export LC_ALL=C.UTF-8
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"
[ -x "$E2E_BUILD/dovrel" ] || { echo "no $E2E_BUILD/dovrel"; exit 77; }
/usr/bin/python3 -c 'import dbf' 2>/dev/null || { echo "python3-dbf is not installed"; exit 77; }
PEER="$E2E_SOURCE/tests/interop/codepage_table.py"
cd "$E2E_TMP" || fail "no temporary folder"

/usr/bin/python3 "$PEER" write ru.dbf cp866 Иванов Ёжиков || fail "python-dbf could not write the table"
e2e_start xterm-256color "$E2E_BUILD/dovrel" ru.dbf
e2e_wait_for "Иванов" 10 || fail "the 866 table's names are not shown in Cyrillic"
e2e_wait_for "Ёжиков" 2 || fail "the second name is not shown"
line 6 | grep -qF "CP866" || fail "the status row does not name the code page"
line 7 | grep -qF "NAME" || fail "the heading is not shown"

# The first name, changed in place: Enter starts the row edit, Ctrl-Y
# empties the entry, the new name is typed in Cyrillic.
keys Enter
wait_row 6 "<Edit>" || fail "Enter did not start the row edit"
keys C-y
e2e_send_raw "Жуков"
keys Enter
e2e_wait_for "Жуков" 5 || fail "the typed Cyrillic name is not shown"
e2e_stop M-x
[ "$(/usr/bin/python3 "$PEER" read ru.dbf cp866)" = "$(printf 'Жуков\nЁжиков')" ] ||
    fail "python-dbf does not read the typed name back"

# The real tables: skipped when the folder of real files is absent.
REAL="${DOVREL_REAL_TESTDATA:-$E2E_SOURCE/../shared/testdata/real}"
if [ ! -f "$REAL/javadbf/060.dbf" ]; then
    echo "ok: codepage (its real tables left out: no $REAL/javadbf/060.dbf; DOVREL_REAL_TESTDATA may name the folder)"
    exit 0
fi
cp "$REAL/javadbf/060.dbf" "$REAL/fp26-accounting/VARIOS.DBF" "$REAL/pyshp/blockgroups.dbf" . ||
    fail "the real tables could not be copied"

# 060.dbf: its SERVICE column lies to the right; Right pans a field at a time.
e2e_start xterm-256color "$E2E_BUILD/dovrel" 060.dbf /CP866
e2e_wait_for "Record:1/1" 10 || fail "060.dbf did not open"
line 6 | grep -qF "CP866" || fail "the /CP866 switch was not taken"
for i in $(seq 12); do
    e2e_capture | grep -qF "Местные звонки (голос)" && break
    keys Right
done
e2e_capture | grep -qF "Местные звонки (голос)" || fail "060.dbf's Russian text is not shown"
e2e_stop M-x

printf 'FILE:VARIOS.DBF\r\nCODEPAGE:850\r\n' >cp.ini
e2e_start xterm-256color "$E2E_BUILD/dovrel" @cp.ini
e2e_wait_for "Mayorización de una cuenta" 10 || fail "VARIOS.DBF's accented text is not shown in 850"
line 6 | grep -qF "CP850" || fail "the configuration's code page is not named"
e2e_stop M-x

e2e_start xterm-256color "$E2E_BUILD/dovrel" blockgroups.dbf
e2e_wait_for "Record:1/" 10 || fail "blockgroups.dbf did not open"
line 6 | grep -qF "CP1252" || fail "the language-driver byte did not choose 1252"
e2e_stop M-x
echo "ok: codepage"
exit 0
