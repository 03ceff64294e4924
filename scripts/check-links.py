#!/usr/bin/python3
"""The link check of the build: every symbol a library of the program uses
but does not define must be defined in a library below it, never in one
above or beside it.

A static library links without its undefined symbols resolved, and the
program's final link finds a symbol wherever some earlier library already
brought it in, so an upward call (a hand-written declaration of a function
of a higher folder) builds and links unless this check stops it.

    check-links.py LINKS_FILE [NM]

LINKS_FILE is written by the build, one line per static library:
"name<TAB>archive<TAB>name-below,name-below,...". A symbol counts as
defined by a library when the library holds a strong definition of it
(nm types other than U, w, v, W, V): weak definitions are the copies of
inline functions and templates every user may emit, and symbols that no
library of the program defines come from outside (the C++ runtime, the C
library, curses). Exits 1 naming each library, symbol and the library
that defines it when one is found; 0 otherwise.
"""
import subprocess
import sys

WEAK_OR_UNDEFINED = {"U", "w", "v", "W", "V"}


def symbols(nm, archive):
    """The strongly defined and the undefined global symbols of an archive."""
    out = subprocess.run([nm, "-P", "-g", archive], check=True, capture_output=True, text=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2 or line.endswith(":"):
            continue  # a member header ("lib.a[file.o]:") or an empty line
        name, kind = parts[0], parts[1]
        if kind == "U":
            undefined.add(name)
        elif kind not in WEAK_OR_UNDEFINED:
            defined.add(name)
    return defined, undefined - defined


def demangle(names):
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True, text=True).stdout
        return out.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return list(names)


def main():
    if len(sys.argv) < 2:
        print("usage: check-links.py LINKS_FILE [NM]", file=sys.stderr)
        return 2
    nm = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else "nm"
    libraries = {}
    with open(sys.argv[1], encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 3:
                continue
            name, archive, below = fields
            libraries[name] = (archive, [b for b in below.split(",") if b])
    tables = {name: symbols(nm, archive) for name, (archive, _) in libraries.items()}
    owner = {}
    for name, (defined, _) in tables.items():
        for sym in defined:
            owner.setdefault(sym, []).append(name)

    faults = []
    for name, (_, below) in sorted(libraries.items()):
        allowed = {name, *below}
        for sym in sorted(tables[name][1]):
            owners = owner.get(sym)
            if not owners or allowed.intersection(owners):
                continue
            faults.append((name, sym, sorted(owners)))
    if not faults:
        print(f"link check: {len(libraries)} libraries, every symbol from below")
        return 0
    readable = demangle([sym for _, sym, _ in faults])
    for (name, _, owners), text in zip(faults, readable):
        print(f"{name} uses {text}, defined above or beside it in {', '.join(owners)}", file=sys.stderr)
    print(f"link check: {len(faults)} upward or sideways uses; a library may use only the libraries below it",
          file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
