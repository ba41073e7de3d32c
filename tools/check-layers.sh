#!/usr/bin/env bash
# Checks that the layers point one way: every file of a layer (tests aside)
# includes only its own layer and the ones below it, the two screens never
# include the terminal, and the error leaf includes nothing of the console.
# Prints each offending include and fails when there is one.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# Each layer and the layers it may use.
declare -A allowed=(
  [console]="console"
  [document]="console document"
  [picker]="console document picker"
  [viewer]="console document viewer"
  [app]="console document picker viewer app"
)
bad=0
for layer in "${!allowed[@]}"; do
  for file in "$layer"/*.h "$layer"/*.cpp; do
    [ -e "$file" ] || continue
    case "$file" in *_test.cpp | *_testing.h) continue ;; esac
    while IFS= read -r included; do
      top=${included%%/*}
      if [[ " ${allowed[$layer]} " != *" $top "* ]]; then
        echo "$file includes $included: $layer may use only ${allowed[$layer]}"
        bad=1
      fi
      if [[ $layer == picker || $layer == viewer ]] && [[ $included == console/terminal* ]]; then
        echo "$file includes $included: the screens are handed a keyboard, never the terminal"
        bad=1
      fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  done
done
leaf=$(grep -h '^#include "' console/error.h console/error.cpp | grep -v '"console/error.h"' || true)
if [ -n "$leaf" ]; then
  echo "console/error.{h,cpp} include $leaf: the error leaf includes nothing of the console"
  bad=1
fi
[ "$bad" -eq 0 ] && echo "layers: every include points down"
exit "$bad"
