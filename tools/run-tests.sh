#!/usr/bin/env bash
# Runs the tests of a build folder with ctest, readable in 80 columns. ctest
# pads every result line to the longest test name, so:
# - the "Start" lines and the lines of passing tests are left out (at a
#   terminal, a counter on one line shows the progress instead);
# - the line of every other test (failed, timed out, not run, skipped) is
#   kept with its padding taken out, and the test's whole output follows it
#   as ctest gives it (--output-on-failure);
# - every line not recognised as one of those goes through unchanged, ctest's
#   closing summary and its list of failed tests included.
# The exit status is ctest's.
#   tools/run-tests.sh BUILD_DIR [CTEST_ARGUMENTS...]   (JOBS: parallel tests)
set -uo pipefail

build=${1:?usage: tools/run-tests.sh BUILD_DIR [CTEST_ARGUMENTS...]}
shift
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
counter=0
[ -t 1 ] && counter=1

filter() {
  local line rest passed=0 shown=0
  local result='^ *([0-9]+/[0-9]+) +Test +#([0-9]+): (.*)$'
  local parts='^(.*[^ .]) \.+ *(\*\*\*)?(.*[^ ]) +([0-9.]+ sec)$'
  while IFS= read -r line; do
    [[ $line =~ ^\ *Start\ +[0-9]+:\  ]] && continue
    if [[ $line =~ $result ]]; then
      local count=${BASH_REMATCH[1]} number=${BASH_REMATCH[2]}
      rest=${BASH_REMATCH[3]}
      if [[ $rest =~ \ Passed\ +[0-9.]+\ sec$ ]]; then
        passed=$((passed + 1))
        if ((counter)); then
          printf '\r%s tests done, %d passed' "$count" "$passed"
          shown=1
        fi
        continue
      fi
      if [[ $rest =~ $parts ]]; then
        line="$count Test #$number: ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}${BASH_REMATCH[3]} (${BASH_REMATCH[4]})"
      fi
    fi
    if ((shown)); then
      printf '\r\033[K'
      shown=0
    fi
    printf '%s\n' "$line"
  done
  if ((shown)); then printf '\r\033[K'; fi
}

cd "$build" || exit 1
ctest --output-on-failure -j "$jobs" "$@" 2>&1 | filter
exit "${PIPESTATUS[0]}"
