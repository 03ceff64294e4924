#!/usr/bin/env bash
# A GIS attribute table in a real terminal (tmux): python dbf writes it, then
# its numbers are given the forms other programs leave (the exponent form,
# too wide for the field; the overflow mark of asterisks). The window shows
# them as stored, the name of the record is changed in place, and every
# other byte of the file is as it was; dbfread reads the values.
# Called as: bash gis_numbers.sh <build dir> <source dir>; exit 77 = skipped.
set -u
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"
[ -x "$E2E_BUILD/dovrel" ] || { echo "no $E2E_BUILD/dovrel"; exit 77; }
/usr/bin/python3 -c 'import dbf, dbfread' 2>/dev/null || { echo "python dbf or dbfread is not installed"; exit 77; }
cd "$E2E_TMP" || fail "no temporary folder"

/usr/bin/python3 - <<'PY' || fail "the fixture was not written"
import dbf, struct
t = dbf.Table('gis.dbf', 'NAME C(10); AREA N(19,11); CODE N(5,0)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append(('Parcel', 1.5, 7))
t.append(('Other', 2.5, 8))
t.close()
data = bytearray(open('gis.dbf', 'rb').read())
head = struct.unpack('<H', data[8:10])[0]
data[head + 11:head + 30] = b' 3.85141393728e+008'
data[head + 30:head + 35] = b'*****'
open('gis.dbf', 'wb').write(data)
PY
cp gis.dbf before.dbf

e2e_start xterm-256color "$E2E_BUILD/dovrel" gis.dbf
wait_row 6 "Record:1/2" || fail "the table is not open"
wait_row 9 "Parcel    │ 3.85141393728e+008│*****" || fail "the numbers are not shown as stored"
line 10 | grep -qF "Other     │      2.50000000000│    8" || fail "the second record is not shown"

keys Enter
wait_row 6 "<Edit>" || fail "Enter did not start the row edit"
keys C-y
e2e_send_raw "Renamed"
keys C-w
wait_row 9 "Renamed   │ 3.85141393728e+008│*****" || fail "the edited row is not shown as stored"
e2e_stop M-x

# Only the name's bytes (and the header's date of the last change) differ.
/usr/bin/python3 - <<'PY' || fail "bytes other than the name's changed"
import struct
old, new = open('before.dbf', 'rb').read(), open('gis.dbf', 'rb').read()
assert len(old) == len(new), (len(old), len(new))
head = struct.unpack('<H', old[8:10])[0]
changed = [i for i in range(len(old)) if old[i] != new[i] and not 1 <= i <= 3]
name = range(head + 1, head + 11)
assert all(i in name for i in changed), changed
assert new[head + 1:head + 11] == b'Renamed   ', new[head + 1:head + 11]
import dbfread
rows = list(dbfread.DBF('gis.dbf'))
assert rows[0]['AREA'] == 385141393.728 and rows[0]['CODE'] is None, rows[0]
PY
"$E2E_BUILD/dovrel" --verify gis.dbf >/dev/null || fail "--verify found a fault"
echo "ok"
