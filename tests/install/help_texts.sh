#!/usr/bin/env bash
# `make install` puts the help texts where the installed program finds
# them: the build is installed into a scratch prefix, the program there is
# started in a real terminal (tmux) from an unrelated folder, and Help and
# Key Help show the installed texts, not an "Unable to Open File" box.
# Called as: bash help_texts.sh <build dir> <source dir>; exit 77 = skipped.
set -u
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"
[ -x "$E2E_BUILD/dovrel" ] || { echo "no $E2E_BUILD/dovrel"; exit 77; }
command -v cmake >/dev/null 2>&1 || { echo "no cmake: skipped"; exit 77; }

PREFIX="$E2E_TMP/prefix"
cmake --install "$E2E_BUILD" --prefix "$PREFIX" >/dev/null || fail "cmake --install failed"
for f in help.txt keyhelp.txt; do
    [ -f "$PREFIX/share/dovrel/$f" ] || fail "$f was not installed in share/dovrel"
    cmp -s "$PREFIX/share/dovrel/$f" "$E2E_SOURCE/data/$f" || fail "the installed $f is not the source's"
done

mkdir -p "$E2E_TMP/elsewhere" && cd "$E2E_TMP/elsewhere" || exit 1
e2e_start xterm-256color "$PREFIX/bin/dovrel"
wait_row 25 "Open a Database File" || fail "the installed program did not start"
keys Escape
keys Escape
keys M-h
keys h
e2e_wait_for "File Name: Help Text" 5 || fail "Help did not open"
wait_row 6 "$(head -n 1 "$E2E_SOURCE/data/help.txt")" 5 || fail "the installed help text was not shown"
keys Escape
keys M-h
keys k
e2e_wait_for "File Name: Key Help Text" 5 || fail "Key Help did not open"
wait_row 6 "$(head -n 1 "$E2E_SOURCE/data/keyhelp.txt")" 5 || fail "the installed key help was not shown"
e2e_capture | grep -qF "Unable to Open File" && fail "a help text was not found"
keys Escape
e2e_stop M-x
echo "ok: help_texts"
exit 0
