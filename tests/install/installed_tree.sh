#!/usr/bin/env bash
# The installed tree, as a user meets it after `make install PREFIX=...`:
# every file in its place, `dovrel --demo DIR` writes tables the verifier
# passes, and the installed program opens them in a real terminal (tmux)
# and leaves with Alt-X, the terminal as it was.
# Arguments: the build directory and the source directory.
set -u
source "$2/tests/e2e/lib.sh"
e2e_init "$1" "$2"
prefix="$E2E_TMP/prefix"
cmake --install "$E2E_BUILD" --prefix "$prefix" >"$E2E_TMP/install.log" 2>&1 ||
    { cat "$E2E_TMP/install.log"; fail "make install failed"; }
for f in bin/dovrel share/dovrel/help.txt share/dovrel/keyhelp.txt share/man/man1/dovrel.1.gz \
         share/bash-completion/completions/dovrel; do
    [ -e "$prefix/$f" ] || fail "the installed tree lacks $f"
done
# Only the program is installed from the build: no test or build helper.
[ "$(ls "$prefix/bin")" = "dovrel" ] || fail "bin holds more than dovrel: $(ls "$prefix/bin")"
# The installed manual page is the page of the source tree.
cmp -s <(gzip -dc "$prefix/share/man/man1/dovrel.1.gz") "$E2E_SOURCE/doc/dovrel.1" || fail "the installed manual page differs"

cd "$E2E_TMP" || fail "no temporary folder"
"$prefix/bin/dovrel" --demo demo >"$E2E_TMP/demo.log" 2>&1 || { cat "$E2E_TMP/demo.log"; fail "--demo failed"; }
grep -q "Demo tables written to demo" "$E2E_TMP/demo.log" || fail "--demo said: $(cat "$E2E_TMP/demo.log")"
"$prefix/bin/dovrel" --verify demo/customer.dbf demo/custname.ntx | grep -q "no problems found" ||
    fail "the demo tables do not pass the verifier"
# A second --demo leaves the user's tables alone.
sum=$(sha256sum demo/customer.dbf)
"$prefix/bin/dovrel" --demo demo | grep -q "left as they are" || fail "a second --demo did not say it left the tables"
[ "$sum" = "$(sha256sum demo/customer.dbf)" ] || fail "a second --demo changed the table"

e2e_start xterm-256color "$prefix/bin/dovrel" demo/customer.dbf demo/custname.ntx
wait_row 5 "CUSTOMER.DBF" || fail "the installed program did not open the demo table"
wait_row 6 "Record:1/64" || fail "no record counter"
e2e_stop M-x
echo "installed tree complete; the installed program opens the demo"
