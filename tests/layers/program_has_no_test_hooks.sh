#!/bin/sh
# The program carries no test hook: no function that test support defines
# (the library of test hooks, $2) is defined in the program ($1) too, and the
# resets of module state that the tests call are in neither form in it.
set -eu
program=$1
hooks=$2
# The qv functions that a symbol table defines (not inline ones), by name
# without their parameters.
functions() {
  nm -C --defined-only "$1" | sed -n 's/^[0-9a-f]* T \(qv::[^(]*\)(.*/\1/p' | sort -u
}
listed=$(mktemp)
trap 'rm -f "$listed"' EXIT
functions "$hooks" >"$listed"
[ -s "$listed" ] || { echo "no functions read from $hooks"; exit 1; }
status=0
if functions "$program" | grep -Fx -f "$listed"; then
  echo "^ defined by test support and in the program"
  status=1
fi
if functions "$program" | grep -E '(_reset|::reset_program_state)$'; then
  echo "^ a reset of module state in the program"
  status=1
fi
exit $status
