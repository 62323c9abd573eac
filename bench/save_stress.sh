#!/bin/sh
# Several saves of the same files side by side: three loops of
# `quorvex import x.txt --out X.CFG --force`, then three loops of
# `quorvex compile` of two configurations onto one pair, while save_watch
# looks at the files LOOKS times and counts how often each is missing, empty
# or short. Then every file must be whole, no hidden file left, and every
# failed run must have said why (another save held the folder).
#   bench/save_stress.sh BUILD [LOOKS] [fat]
# (BUILD a build folder with the tests: save_watch and the FAT-like library.)
# With "fat" the runs have the FAT-like library preloaded (no hard links, no
# unnamed files, no no-replace renames).
set -eu
build=$(cd "$1" && pwd)
looks=${2:-80000}
kind=${3:-ordinary}
# QUORVEX=PATH measures another build of the program with this build's tools.
quorvex=${QUORVEX:-$build/quorvex}
watch=$build/tests/save_watch
preload=
[ "$kind" = fat ] && preload=$build/tests/support/libqv_fat_like_shim.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

run() { LD_PRELOAD=$preload "$quorvex" "$@"; }

# The inputs: two configurations that differ, as text and as files.
dd if=/dev/zero bs=4096 count=1 2>/dev/null >A.CFG
# shellcheck disable=SC2046
printf '\001\000%.0s' $(seq 2048) >B.CFG
{
    "$quorvex" export B.CFG --out x.txt
    "$quorvex" compile A.CFG --levels LHHL --out REFA
    "$quorvex" compile B.CFG --levels LHHL --out REFB
    "$quorvex" compile A.CFG --levels LHHL --out P
} 2>/dev/null
cp A.CFG X.CFG

loop() { # NAME COMMAND...: runs the command until ./stop appears
    name=$1
    shift
    ok=0 failed=0
    while [ ! -e stop ]; do
        if run "$@" >/dev/null 2>"$name.last"; then
            ok=$((ok + 1))
        else
            failed=$((failed + 1))
            cat "$name.last" >>"$name.err"
        fi
    done
    echo "$ok $failed" >"$name.count"
}

side_by_side() { # LABEL SIZE FILES -- three loops given as functions
    label=$1 size=$2 files=$3
    shift 3
    rm -f stop
    for l in "$@"; do $l & done
    # shellcheck disable=SC2086
    "$watch" "$looks" "$size" $files | sed "s/^/  $label ($kind): /"
    touch stop
    wait
    for l in "$@"; do
        read -r ok failed <"$l.count"
        echo "  $l: $ok saved, $failed refused"
        touch "$l.err"
        grep -v -e "another program is saving" -e "PTT levels" "$l.err" | sort | uniq -c |
            sed 's/^/    failed saying: /' | head -5
    done
}

i1() { loop i1 import x.txt --out X.CFG --force; }
i2() { loop i2 import x.txt --out X.CFG --force; }
i3() { loop i3 import x.txt --out X.CFG --force; }
c1() { loop c1 compile A.CFG --levels LHHL --out P; }
c2() { loop c2 compile B.CFG --levels LHHL --out P; }
c3() { loop c3 compile A.CFG --levels LHHL --out P; }

echo "import, three loops:"
side_by_side import 4096 X.CFG i1 i2 i3
cmp -s X.CFG B.CFG && echo "  X.CFG whole" || echo "  X.CFG NOT the imported file"
echo "compile, three loops (two configurations onto one pair):"
side_by_side compile 4096 "P.PR1 P.PR2" c1 c2 c3
if { cmp -s P.PR1 REFA.PR1 && cmp -s P.PR2 REFA.PR2; } ||
    { cmp -s P.PR1 REFB.PR1 && cmp -s P.PR2 REFB.PR2; }; then
    echo "  P.PR1 and P.PR2 one pair"
else
    echo "  P.PR1 and P.PR2 MIXED"
fi
left=$(ls -A | grep -c '^\..*\.qv-' || true)
echo "hidden files left: $left"
