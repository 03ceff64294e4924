#!/usr/bin/python3
"""Prints a table as one canonical line per record, read by a peer library.

Usage: read_dbf.py dbf|dbfread TABLE

Line format (bytes of the table's text, latin-1 on output):
  first line  "count=N"
  each record "<flag>|v1|v2|..." with flag "*" deleted or " " live, and
  values: C and M right-trimmed, N as %.4f ("" when blank), D as YYYYMMDD
  ("" when empty), L as T/F ("" when not set); "\\", "|", CR and LF are
  escaped as \\\\, \\|, \\r, \\n. dbfread lists live records first, then deleted
  ones (it keeps them apart).
"""
import sys


def esc(s):
    return s.replace("\\", "\\\\").replace("|", "\\|").replace("\r", "\\r").replace("\n", "\\n")


def canon(v):
    if v is None:
        return ""
    if isinstance(v, bool):
        return "T" if v else "F"
    if isinstance(v, (int, float)):
        return "%.4f" % v
    if hasattr(v, "strftime"):
        return "%04d%02d%02d" % (v.year, v.month, v.day)
    if isinstance(v, bytes):
        v = v.decode("latin-1")
    return esc(str(v).rstrip(" "))


def main():
    lib, path = sys.argv[1], sys.argv[2]
    lines = []
    if lib == "dbfread":
        import dbfread
        t = dbfread.DBF(path, encoding="latin-1", load=True, char_decode_errors="strict")
        lines.append("count=%d" % t.header.numrecords)
        for flag, recs in ((" ", t.records), ("*", t.deleted)):
            for r in recs:
                lines.append(flag + "|" + "|".join(canon(v) for v in r.values()))
    else:
        import dbf
        t = dbf.Table(path, codepage="cp437")
        t.open(dbf.READ_ONLY)
        lines.append("count=%d" % len(t))
        for r in t:
            vals = []
            for name in t.field_names:
                v = r[name]
                if v is None or (hasattr(dbf, "Unknown") and v is dbf.Unknown):
                    vals.append("")
                    continue
                if isinstance(v, str):
                    v = v.encode("cp437").decode("latin-1")
                elif type(v).__name__ in ("Logical",):
                    v = None if v is dbf.Unknown else bool(v)
                elif type(v).__name__ == "Date":
                    v = None if not v else v
                vals.append(canon(v))
            lines.append(("*" if dbf.is_deleted(r) else " ") + "|" + "|".join(vals))
        t.close()
    sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("latin-1"))


main()
