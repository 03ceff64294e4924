#!/usr/bin/env python3
"""Lists the tests a ctest run skipped and why, grouped by reason.

ctest's summary names skipped tests but not their reasons; those are in each
test's output: GoogleTest's skip message (the lines after "file:line:
Skipped") or, for a script test that exited 77, its last line of output.
Reads the JUnit file of `ctest --output-junit`; prints nothing when no test
was skipped or the file is missing. Always exits 0: a skip is not a failure.

Usage: skipped-tests.py <ctest junit file>
"""
import collections
import sys
import xml.etree.ElementTree as ET


def reason(output):
    lines = [l.rstrip() for l in (output or "").splitlines()]
    for i, line in enumerate(lines):
        if line.endswith(": Skipped"):
            why = []
            for l in lines[i + 1:]:
                if l.startswith("[  SKIPPED ]"):
                    break
                if l:
                    why.append(l)
            if why:
                return " ".join(why)
    rest = [l for l in lines if l and not l.startswith("[")]
    return rest[-1] if rest else "(no reason given)"


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 0
    try:
        root = ET.parse(sys.argv[1]).getroot()
    except (OSError, ET.ParseError):
        return 0
    byReason = collections.OrderedDict()
    for case in root.iter("testcase"):
        if case.find("skipped") is None:
            continue
        out = case.find("system-out")
        byReason.setdefault(reason(out.text if out is not None else ""), []).append(case.get("name"))
    if not byReason:
        return 0
    total = sum(len(v) for v in byReason.values())
    print("\n%d test%s skipped:" % (total, "" if total == 1 else "s"))
    for why, names in byReason.items():
        print("  " + why)
        for name in sorted(names):
            print("      " + name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
