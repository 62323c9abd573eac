#!/bin/sh
# Removes what `cmake --install $BUILD --prefix $PREFIX` installs below
# $DESTDIR: the install rules are run into a scratch folder, and every file
# and link they put there is removed from the same place below $DESTDIR.
# Folders are left alone, since they may hold other programs' files.
set -eu
: "${BUILD:?}" "${PREFIX:?}"
DESTDIR=${DESTDIR-}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
(cd "$stage" && find . ! -type d) | while IFS= read -r file; do
  target="$DESTDIR${file#.}"
  if [ -e "$target" ] || [ -L "$target" ]; then
    rm -f "$target"
    echo "removed $target"
  fi
done
