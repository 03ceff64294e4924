#!/usr/bin/env bash
# The Debian package: built with CPack from the build tree, it holds the
# program, the help texts, the manual page, the completion and the
# copyright file in their standard places, owned by root, and depends on
# the shared libraries the program links.
# Arguments: the build directory and the source directory.
set -u
build=$(cd "$1" && pwd)
for t in cpack dpkg-deb dpkg-shlibdeps; do
    command -v $t >/dev/null 2>&1 || { echo "$t is not installed: skipped"; exit 77; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/dovrel-deb.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
if ! (cd "$tmp" && cpack --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1); then
    cat "$tmp/cpack.log"; echo "cpack failed"; exit 1
fi
deb=$(ls "$tmp"/dovrel_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { cat "$tmp/cpack.log"; echo "no package written"; exit 1; }
fail=0
list=$(dpkg-deb -c "$deb")
for f in ./usr/bin/dovrel ./usr/share/dovrel/help.txt ./usr/share/dovrel/keyhelp.txt \
         ./usr/share/man/man1/dovrel.1.gz ./usr/share/bash-completion/completions/dovrel \
         ./usr/share/doc/dovrel/copyright ./usr/share/doc/dovrel/changelog.gz; do
    echo "$list" | grep -q " $f\$" || { echo "package lacks $f"; fail=1; }
done
# Nothing of the build or the tests slips in.
if echo "$list" | grep -E '\.(cpp|h|o|a|ntx|dbf)$|keyecho|mkdemo|test_'; then
    echo "package holds files it should not"; fail=1
fi
if echo "$list" | awk '{print $2}' | grep -v '^root/root$' >/dev/null; then
    echo "files not owned by root:"; echo "$list" | grep -v ' root/root '; fail=1
fi
info=$(dpkg-deb -I "$deb")
for field in "Package: dovrel" "Architecture: $(dpkg --print-architecture)" "Version: " "Depends: .*libc6" "Depends: .*libncursesw6" "Description: "; do
    echo "$info" | grep -q "$field" || { echo "control field missing: $field"; echo "$info"; fail=1; }
done
# The packaged program runs: it answers --version from the unpacked tree.
dpkg-deb -x "$deb" "$tmp/root"
"$tmp/root/usr/bin/dovrel" --version | grep -q "Dovrel" || { echo "packaged program does not run"; fail=1; }
[ $fail -eq 0 ] && echo "package $(basename "$deb") is complete"
exit $fail
