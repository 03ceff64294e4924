#!/usr/bin/python3
"""Writes the peer-made test table with python-dbf (dBASE III with memo).

Usage: write_dbf.py TABLE
Records: see ROWS; the third is deleted.
"""
import datetime
import sys

import dbf

ROWS = [
    ("Alice", 1, 12.5, -0.125, datetime.date(2024, 2, 29), True, "short memo"),
    ("Bob", 0, 0.0, 0.0, datetime.date(1900, 1, 1), False, "line one\r\nline two"),
    ("Deleted", 3, 3.25, 1.5, datetime.date(2000, 12, 31), True, ""),
    ("Long memo", 999999, 9999999.99, -99.999, datetime.date(2099, 12, 31), False, "x" * 1500),
]

path = sys.argv[1]
t = dbf.Table(path, "NAME C(12); QTY N(6,0); PRICE N(10,2); NEG N(8,3); BORN D; OK L; NOTES M",
              dbf_type="db3", codepage="cp437")
t.open(dbf.READ_WRITE)
for row in ROWS:
    t.append(row)
with t[2] as r:
    dbf.delete(r)
t.close()
