#!/usr/bin/env bash
# The batch export against the peers: every demo table (made by the
# build's generator) and every real-world table python-dbf reads is
# exported by `dovrel --export --deleted` and compared, parsed as CSV, with
# python-dbf's values; an index made by --create-index lists the records
# through --export --index in the order Perl's XBase::Index reader gives
# for the same file, and so do the demo index and a real-world one.
# Called as: bash batch_export.sh <build dir> <source dir>; exit 77 = skipped.
set -u
build=${1:?build dir}
src=${2:?source dir}
prog="$(cd "$build" 2>/dev/null && pwd)/dovrel"
[ -x "$prog" ] || { echo "no $prog"; exit 77; }
real=${DOVREL_REAL_TESTDATA:-$src/../shared/testdata/real}
py=/usr/bin/python3
compare="$src/tests/interop/batch_export_compare.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
checked=0

fail() { echo "FAIL: $*"; failed=1; }

# The code page the export reads a table in: its language driver's, or 437.
codepage_of() {
    local b
    b=$(od -An -tu1 -j29 -N1 "$1" | tr -d ' ')
    case $b in
        2|55) echo 850 ;; 3|87|88) echo 1252 ;; 38|101) echo 866 ;; 31|34|35|100) echo 852 ;;
        200) echo 1250 ;; 201) echo 1251 ;; *) echo 437 ;;
    esac
}

# The demo tables, made by the build's generator.
demo="$work/demo"
if [ -x "$build/dovrel_mkdemo" ]; then
    "$build/dovrel_mkdemo" "$demo" >/dev/null || fail "dovrel_mkdemo exit $?"
fi

# The demo tables and the real-world ones, each as "folder<TAB>table".
tables() {
    local t
    for t in "$demo"/*.dbf; do
        [ -f "$t" ] && printf '%s\t%s\n' "$demo" "$t"
    done
    [ -d "$real" ] || return 0
    for t in "$real"/*/*.dbf "$real"/*/*.DBF; do
        [ -f "$t" ] && printf '%s\t%s\n' "$(dirname "$t")" "$t"
    done
}

if [ -x "$py" ] && "$py" -c 'import dbf' 2>/dev/null && [ -n "$(tables)" ]; then
    n=0
    while IFS=$'\t' read -r folder table; do
        n=$((n + 1))
        rel="${folder##*/}/$(basename "$table")"
        dir="$work/t$n"
        mkdir -p "$dir"
        # Copies, with the memo files beside them, so nothing can touch the originals.
        cp "$folder"/* "$dir"/ 2>/dev/null
        chmod u+w "$dir"/*
        copy="$dir/$(basename "$table")"
        cp_=$(codepage_of "$copy")
        "$prog" --export "$copy" --deleted --codepage "$cp_" >"$work/out.csv" 2>"$work/err.txt"
        rc=$?
        "$py" "$compare" "$copy" "$cp_" "$work/out.csv" >"$work/cmp.txt" 2>&1
        crc=$?
        if [ $crc -eq 77 ]; then
            continue  # python-dbf refuses this table
        fi
        if [ $rc -ne 0 ]; then
            # Tables of dialects this program refuses are said to be so.
            if [ $rc -eq 2 ] && grep -q "not supported\|not read here" "$work/err.txt"; then
                echo "refused by dovrel (python-dbf reads it): $rel: $(cat "$work/err.txt")"
                continue
            fi
            fail "$rel: --export exit $rc: $(cat "$work/err.txt")"
            continue
        fi
        checked=$((checked + 1))
        [ $crc -eq 0 ] || fail "$rel differs from python-dbf:
$(cat "$work/cmp.txt")"
        rm -rf "$dir"
    done < <(tables)
    [ $checked -gt 0 ] || fail "no real-world table was compared"
    echo "compared with python-dbf: $checked tables"
else
    echo "python-dbf, or the demo and real-world tables, absent: table comparison skipped"
fi

perl_ok=0
if [ -x /usr/bin/perl ] && /usr/bin/perl -MXBase::Index -e 1 2>/dev/null && [ -x "$py" ] && "$py" -c 'import dbf' 2>/dev/null; then
    perl_ok=1
    list="$work/list.pl"
    cat >"$list" <<'PL'
use strict; use XBase::Index;
my $i = XBase::Index->new($ARGV[0], type => 'C') or die XBase::Index->errstr;
$i->prepare_select;
while (my ($k, $v) = $i->fetch) { print "$v\n"; }
PL
    # A small table written by python-dbf: ID is the record number.
    "$py" - "$work/small.dbf" <<'PY'
import random, sys, dbf
t = dbf.Table(sys.argv[1], "ID N(5,0); NAME C(14)", dbf_type="db3", codepage="cp437")
t.open(dbf.READ_WRITE)
rng = random.Random(5)
for i in range(1, 181):
    t.append((i, rng.choice(["SMITH", "JONES", "adams", "Brown", "ZETA", "SMALL", "Ab", "AB"]) + " " + str(rng.randint(0, 9))))
t.close()
PY
    "$prog" --create-index "$work/small.dbf" "$work/small.ntx" "NAME" || fail "--create-index exit $?"
    "$prog" --export "$work/small.dbf" --index "$work/small.ntx" --fields ID --deleted | tail -n +2 | cut -d, -f2 | tr -d '\r' >"$work/ours.txt"
    /usr/bin/perl "$list" "$work/small.ntx" >"$work/perl.txt" 2>&1 || fail "XBase::Index cannot read our index: $(cat "$work/perl.txt")"
    [ "$(wc -l <"$work/ours.txt")" -eq 180 ] || fail "--export --index listed $(wc -l <"$work/ours.txt") records, not 180"
    cmp -s "$work/ours.txt" "$work/perl.txt" || fail "index order differs from XBase::Index:
$(diff "$work/ours.txt" "$work/perl.txt" | head -20)"
    "$prog" --verify "$work/small.dbf" "$work/small.ntx" >/dev/null || fail "--verify of the new index exit $?"
else
    echo "Perl XBase::Index or python-dbf absent: index order comparison skipped"
fi

if [ $perl_ok -eq 1 ] && [ -f "$demo/custname.ntx" ]; then
    # The demo index: Perl's record numbers against the records --export
    # lists through it (record n is line n of the natural-order export).
    /usr/bin/perl "$list" "$demo/custname.ntx" >"$work/demoperl.txt" 2>&1 || fail "XBase::Index: $(cat "$work/demoperl.txt")"
    "$prog" --export "$demo/customer.dbf" --fields CUSTNO --deleted | tail -n +2 | tr -d '\r' | cut -d, -f2 >"$work/natural.txt"
    awk 'NR == FNR { no[FNR] = $0; next } { print no[$1] }' "$work/natural.txt" "$work/demoperl.txt" >"$work/demoperlno.txt"
    "$prog" --export "$demo/customer.dbf" --index "$demo/custname.ntx" --fields CUSTNO --deleted | tail -n +2 | tr -d '\r' | cut -d, -f2 >"$work/demoours.txt"
    [ -s "$work/demoours.txt" ] || fail "the demo table exported nothing through its index"
    cmp -s "$work/demoours.txt" "$work/demoperlno.txt" || fail "custname.ntx order differs from XBase::Index:
$(diff "$work/demoours.txt" "$work/demoperlno.txt" | head -20)"
fi

if [ $perl_ok -eq 1 ] && [ -f "$real/dbd-xbase/ntx-char.ntx" ]; then
    # A real-world index (one of two pages) in Perl's order: compared as the
    # key values, since the table has no record-number field.
    cp "$real/dbd-xbase/ntx-char.dbf" "$real/dbd-xbase/ntx-char.ntx" "$work"/
    chmod u+w "$work"/ntx-char.*
    cat >"$work/keys.pl" <<'PL'
use strict; use XBase::Index;
my $i = XBase::Index->new($ARGV[0], type => 'C') or die XBase::Index->errstr;
$i->prepare_select;
while (my ($k, $v) = $i->fetch) { $k =~ s/ +$//; print "$k\n"; }
PL
    /usr/bin/perl "$work/keys.pl" "$work/ntx-char.ntx" >"$work/perlkeys.txt" 2>&1 || fail "XBase::Index: $(cat "$work/perlkeys.txt")"
    "$prog" --export "$work/ntx-char.dbf" --index "$work/ntx-char.ntx" | tail -n +2 | tr -d '\r' >"$work/ourkeys.txt"
    cmp -s "$work/ourkeys.txt" "$work/perlkeys.txt" || fail "ntx-char.ntx order differs from XBase::Index:
$(diff "$work/ourkeys.txt" "$work/perlkeys.txt" | head -20)"
fi

if [ $failed -ne 0 ]; then exit 1; fi
[ -d "$real" ] || echo "needs the real-world sample files for its real tables: no folder $real (DOVREL_REAL_TESTDATA may name it)"
if [ $checked -eq 0 ] && [ $perl_ok -eq 0 ]; then exit 77; fi
echo "ok"
