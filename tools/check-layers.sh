#!/usr/bin/env bash
# Checks the include rules that the layers' include roots cannot: the widgets
# and the two screens are handed a keyboard and never include the terminal,
# which sits in the console beside the screen they draw on; and the error
# leaf includes nothing else of the file layer it sits in. Prints each
# offending include and fails when there is one.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

bad=0
for file in widgets/*.h widgets/*.cpp picker/*.h picker/*.cpp viewer/*.h viewer/*.cpp; do
  [ -e "$file" ] || continue
  case "$file" in *_test.cpp | *_testing.h) continue ;; esac
  while IFS= read -r included; do
    if [[ $included == console/terminal* ]]; then
      echo "$file includes $included: the screens are handed a keyboard, never the terminal"
      bad=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done
leaf=$(grep -h '^#include "' base/error.h base/error.cpp | grep -v '"base/error.h"' || true)
if [ -n "$leaf" ]; then
  echo "base/error.{h,cpp} include $leaf: the error leaf includes nothing else"
  bad=1
fi
[ "$bad" -eq 0 ] && echo "layers: the screens leave the terminal alone, the error leaf stands alone"
exit "$bad"
