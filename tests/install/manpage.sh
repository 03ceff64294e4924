#!/usr/bin/env bash
# The manual page renders without a single warning: groff with every
# warning turned on (-ww), and mandoc's linter where it is installed.
# Arguments: the build directory and the source directory.
set -u
page="$2/doc/dovrel.1"
command -v groff >/dev/null 2>&1 || { echo "groff is not installed: skipped"; exit 77; }
out=$(groff -man -ww -z -Tutf8 "$page" 2>&1)
if [ -n "$out" ]; then
    echo "groff warns about $page:"; echo "$out"; exit 1
fi
# Every section a reader looks for is there.
for s in NAME SYNOPSIS DESCRIPTION OPTIONS "CONFIGURATION FILE" ENVIRONMENT FILES "EXIT STATUS" "SHARED USE" EXAMPLES; do
    grep -q "^\.SH \"\?$s\"\?$" "$page" || { echo "section $s missing from $page"; exit 1; }
done
# Every batch option the program knows is described.
for o in $("$1/dovrel" --help | grep -o -- '^  --[a-z-]*' | tr -d ' '); do
    grep -q -- "$(printf '%s' "$o" | sed 's/-/\\\\-/g')" "$page" || { echo "option $o not in $page"; exit 1; }
done
if command -v mandoc >/dev/null 2>&1; then
    lint=$(mandoc -T lint -W warning "$page" 2>&1)
    if [ -n "$lint" ]; then echo "mandoc: $lint"; exit 1; fi
fi
echo "manual page renders cleanly"
