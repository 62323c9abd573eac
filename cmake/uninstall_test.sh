#!/bin/sh
# make install and make uninstall with a DESTDIR: the install rules of the
# build tree put the program, its man page and its bash completion below
# DESTDIR/PREFIX, and the uninstall script removes exactly those, leaving the
# folders and another program's file there alone.
# Usage: uninstall_test.sh SOURCE-DIR BUILD-DIR
set -eu
source_dir=$1
build=$2
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
prefix=/usr/local
DESTDIR=$dest cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/quorvex share/man/man1/quorvex.1 share/bash-completion/completions/quorvex; do
  [ -f "$dest$prefix/$f" ] || { echo "make install did not put $prefix/$f there"; exit 1; }
done
echo other >"$dest$prefix/bin/other-program"
BUILD=$build PREFIX=$prefix DESTDIR=$dest sh "$source_dir/cmake/uninstall.sh" >/dev/null
left=$(cd "$dest" && find . ! -type d | sort)
if [ "$left" != "./usr/local/bin/other-program" ]; then
  echo "after uninstall, expected only ./usr/local/bin/other-program, found:"
  echo "$left"
  exit 1
fi
[ -d "$dest$prefix/share/man/man1" ] || { echo "uninstall removed a folder"; exit 1; }
echo "uninstall removed what install put there, and nothing else"
