#!/usr/bin/python3
"""Writes or reads a table of names in a given code page with python-dbf.

Usage: codepage_table.py write TABLE CODEPAGE NAME...   (one record a name)
       codepage_table.py read TABLE CODEPAGE            (the names, one a line)
CODEPAGE is a Python codec name such as cp866; the table is dBASE III with
one field NAME C(20). Reading prints UTF-8.
"""
import sys

import dbf

mode, path, codepage = sys.argv[1:4]
if mode == "write":
    t = dbf.Table(path, "NAME C(20)", dbf_type="db3", codepage=codepage)
    t.open(dbf.READ_WRITE)
    for name in sys.argv[4:]:
        t.append((name,))
    t.close()
else:
    t = dbf.Table(path, codepage=codepage)
    t.open(dbf.READ_ONLY)
    out = sys.stdout.buffer
    for r in t:
        out.write(r[0].rstrip().encode("utf-8") + b"\n")
    t.close()
