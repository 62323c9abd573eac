#!/bin/bash
# The bash completion of quorvex, loaded into bash with Debian's
# bash-completion as an interactive shell loads it: each command line below
# is completed at its end, and the completions must be exactly the ones
# listed (sorted, space-separated), in a folder of sample files.
# Usage: completion_test.sh COMPLETION-FILE
set -u
completion=$(realpath "$1")
framework=/usr/share/bash-completion/bash_completion
if [[ ! -r $framework ]]; then
    echo "bash-completion is not installed ($framework is missing)"
    exit 1
fi
# shellcheck source=/dev/null
source "$framework"
# shellcheck source=/dev/null
source "$completion"
[[ $(complete -p quorvex) == "complete -F _quorvex quorvex" ]] || {
    echo "quorvex is not registered: $(complete -p quorvex 2>&1)"
    exit 1
}

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
touch REPEATER.CFG rep2.cfg Mixed.Cfg OPTIONS.DEF A.PR1 A.PR2 A.PR1.hex READ2.s19 notes.txt
mkdir sites

# The completions of a command line typed up to its end.
completions()
{
    local COMP_LINE=$1 COMP_POINT=${#1} COMP_WORDS COMP_CWORD COMPREPLY=()
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _quorvex quorvex "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' '
}

failures=0
check()
{
    local got
    got=$(completions "$1")
    if [[ $got != "$2" ]]; then
        echo "FAIL: '$1'"
        echo "  expected: '$2'"
        echo "  got:      '$got'"
        failures=$((failures + 1))
    fi
}

cfgs="Mixed.Cfg REPEATER.CFG rep2.cfg sites"
images="A.PR1 A.PR1.hex A.PR2 READ2.s19 sites"
check "quorvex " "compile decode diff dump export import report verify"
check "quorvex d" "decode diff dump"
check "quorvex -" "--help --version"
check "quorvex compile " "$cfgs"
check "quorvex compile rep" "rep2.cfg"
check "quorvex compile REPEATER.CFG -" "--format --levels --options --out"
check "quorvex compile REPEATER.CFG --format " "bin ihex srec"
check "quorvex compile REPEATER.CFG --format=s" "srec"
check "quorvex compile REPEATER.CFG --options O" "OPTIONS.DEF"
check "quorvex compile REPEATER.CFG " ""
check "quorvex verify " "$cfgs"
check "quorvex verify REPEATER.CFG " "$images"
check "quorvex verify --options OPTIONS.DEF REPEATER.CFG A.PR1 " "$images"
check "quorvex verify REPEATER.CFG A.PR1 A.PR2 " ""
check "quorvex verify REPEATER.CFG --" "--levels --options"
check "quorvex decode " "$images"
check "quorvex decode A.PR1 R" "READ2.s19"
check "quorvex decode A.PR1 A.PR2 --" "--force --levels --options --out"
check "quorvex dump " "$cfgs"
check "quorvex dump REPEATER.CFG --linking " "chain hub"
check "quorvex dump REPEATER.CFG --audio " "mixed voted"
check "quorvex dump REPEATER.CFG --mode " "0 1 2 3 4 5 6 7"
check "quorvex diff REPEATER.CFG " "$cfgs"
check "quorvex diff REPEATER.CFG rep2.cfg " ""
check "quorvex export " "$cfgs"
check "quorvex report REPEATER.CFG -" "--options --out"
check "quorvex frobnicate " ""

if ((failures > 0)); then
    echo "$failures completion(s) wrong"
    exit 1
fi
echo "all completions as expected"
