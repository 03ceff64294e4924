#!/usr/bin/python3
"""Compares a CSV written by `dovrel --export --deleted` with what python-dbf
reads from the same table.

Usage: batch_export_compare.py TABLE CODEPAGE CSVFILE
Exit 0 when every record and value agrees, 1 with the differences listed,
77 when python-dbf cannot read the table (the peer refuses it).
Values compared: text without trailing blanks, numbers by value, dates as
ISO 8601, logicals as true/false/empty, memo texts, the deletion flag.
"""
import csv
import datetime
import io
import sys

try:
    import dbf
except ImportError:
    sys.exit(77)


def peer_rows(path, codepage):
    t = dbf.Table(path, codepage="cp%s" % codepage)
    t.open(dbf.READ_ONLY)
    try:
        names = [n.upper() for n in t.field_names]
        memo = [t.field_info(n)[0] == ord("M") for n in t.field_names]
        rows = []
        for r in t:
            vals = []
            for n in t.field_names:
                vals.append(r[n])
            rows.append((dbf.is_deleted(r), vals))
        return names, memo, rows
    finally:
        t.close()


def canon_peer(v, dbt3_memo=False):
    if v is None or (hasattr(dbf, "Unknown") and v is dbf.Unknown):
        return ("empty",)
    if isinstance(v, bool) or type(v).__name__ == "Logical":
        return ("bool", bool(v))
    if isinstance(v, (int, float)):
        return ("num", round(float(v), 6))
    if isinstance(v, (datetime.date,)) or type(v).__name__ == "Date":
        if not v:
            return ("empty",)
        return ("text", "%04d-%02d-%02d" % (v.year, v.month, v.day))
    s = str(v)
    if dbt3_memo:
        # python-dbf reads a dBASE III memo to a double end mark; the memo
        # ends at the first one (what follows a single mark is leftovers).
        s = s.split("\x1a", 1)[0]
    s = s.rstrip(" ")
    return ("text", s) if s else ("empty",)


def canon_ours(s, kind):
    if s == "":
        return ("empty",)
    if kind == "bool":
        return ("bool", s == "true")
    if kind == "num":
        try:
            return ("num", round(float(s), 6))
        except ValueError:
            return ("text", s)
    return ("text", s.rstrip(" "))


def main():
    path, codepage, csvfile = sys.argv[1], sys.argv[2], sys.argv[3]
    try:
        names, memo, rows = peer_rows(path, codepage)
    except Exception as e:  # the peer refuses this table
        print("python-dbf cannot read %s: %s" % (path, e))
        sys.exit(77)
    with open(path, "rb") as f:
        dbt3 = f.read(1) == b"\x83"
    if not names:
        # python-dbf finds no fields where the header has some (bytes left
        # after the NUL of a field name): it does not read this table.
        print("python-dbf reads no fields from %s" % path)
        sys.exit(77)
    with open(csvfile, newline="", encoding="utf-8") as f:
        ours = list(csv.reader(f))
    problems = []
    header = ours[0] if ours else []
    if header != ["_DELETED"] + names:
        problems.append("header %r, python-dbf fields %r" % (header, names))
    body = ours[1:]
    if len(body) != len(rows):
        problems.append("%d records exported, python-dbf reads %d" % (len(body), len(rows)))
    for i, ((deleted, vals), line) in enumerate(zip(rows, body), start=1):
        if len(line) != len(vals) + 1:
            problems.append("record %d: %d values, python-dbf %d" % (i, len(line) - 1, len(vals)))
            continue
        if (line[0] == "true") != bool(deleted):
            problems.append("record %d: deleted %s, python-dbf %s" % (i, line[0], deleted))
        for name, is_memo, v, s in zip(names, memo, vals, line[1:]):
            p = canon_peer(v, dbt3 and is_memo)
            o = canon_ours(s, p[0])
            if p != o:
                problems.append("record %d, %s: exported %r, python-dbf %r" % (i, name, s, v))
    for p in problems[:20]:
        print(p if len(p) < 300 else p[:300] + "...")
    sys.exit(1 if problems else 0)


main()
