#!/usr/bin/env bash
# The batch options through the program itself: they run without ever
# starting the screen (no terminal control sequence even on a terminal),
# write their results to standard output and their messages, prefixed
# "dovrel: ", to the error output, and exit with the documented statuses;
# --help lists them with those statuses.
# Called as: bash batch_cli.sh <build dir> <source dir>; exit 77 = skipped.
set -u
build=${1:?build dir}
prog="$(cd "$build" 2>/dev/null && pwd)/dovrel"
[ -x "$prog" ] || { echo "no $prog"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# A two-record dBASE III table written byte by byte: NAME C(6), N N(3,0);
# record 2 deleted.
t="$work/tiny.dbf"
{
    printf '\x03\x7e\x01\x01\x02\x00\x00\x00\x61\x00\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
    printf 'NAME\x00\x00\x00\x00\x00\x00\x00C\x00\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
    printf 'N\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00N\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
    printf '\x0d'
    printf ' Ann,B  12*Gone    7'
    printf '\x1a'
} >"$t"

# check STATUS EXPECTED_OUT ERR_PATTERN -- ARGS...
check() {
    local want=$1 out=$2 errpat=$3
    shift 4
    "$prog" "$@" >"$work/out" 2>"$work/err"
    local rc=$?
    [ $rc -eq "$want" ] || fail "$*: exit $rc, expected $want ($(cat "$work/err"))"
    if [ -n "$out" ]; then
        [ "$(cat "$work/out")" == "$(printf "$out")" ] || fail "$*: output $(od -c "$work/out" | head -5)"
    fi
    if [ -n "$errpat" ]; then
        grep -q -- "$errpat" "$work/err" || fail "$*: error output $(cat "$work/err")"
        [ "$(head -c 8 "$work/err")" == "dovrel: " ] || fail "$*: message not prefixed: $(cat "$work/err")"
    fi
}

check 0 'NAME,N\r\n"Ann,B",12\r' '' -- --export "$t"
check 0 '_DELETED,NAME\r\nfalse,"Ann,B"\r\ntrue,Gone\r' '' -- --export "$t" --deleted --fields name
check 0 '' '' -- --verify "$t"
check 1 '' 'no table named' -- --export
check 1 '' 'unknown option --bogus' -- --export "$t" --bogus
# A misspelt option is a usage error too, never "damaged input" (2).
check 1 '' '' -- --exprt "$t"
check 1 '' 'gives a value of type C' -- --export "$t" --for NAME
check 4 '' 'no such table' -- --pack "$work/missing.dbf"
check 4 '' 'no such index file' -- --reindex "$t" "$work/missing.ntx"
check 0 '' '' -- --create-index "$t" "$work/tiny.ntx" "N"
check 0 '_DELETED,N\r\ntrue,7\r\nfalse,12\r' '' -- --export "$t" --index "$work/tiny.ntx" --fields N --deleted
check 0 '' '' -- --pack "$t" "$work/tiny.ntx"
check 0 'NAME\nAnn,B' '' -- --export "$t" --fields NAME --format tsv
cp "$t" "$work/cut.dbf"
truncate -s 100 "$work/cut.dbf"
check 2 '' '' -- --verify "$work/cut.dbf"
grep -q "counts 1 records, but the file holds only 0" "$work/out" || fail "--verify of a cut table: $(cat "$work/out")"

"$prog" --help >"$work/help" 2>&1
for word in --export --verify --create-index --reindex --pack "Exit status of the batch options" "3  the table is in use"; do
    grep -qF -- "$word" "$work/help" || fail "--help does not list $word"
done

# On a terminal: no screen is started, so nothing but the table's text comes out.
if command -v script >/dev/null 2>&1; then
    script -qec "$prog --export $t --format json" "$work/typescript" >/dev/null 2>&1 </dev/null
    if grep -q $'\e' "$work/typescript"; then
        fail "terminal control sequences written on a terminal: $(od -c "$work/typescript" | head)"
    fi
    grep -q '"NAME":"Ann,B"' "$work/typescript" || fail "on a terminal the export did not appear: $(cat "$work/typescript")"
fi

[ $failed -eq 0 ] && echo ok
exit $failed
