#!/usr/bin/env bash
# Runs every fuzz target of a build folder (built with -DKV_FUZZ=ON; this
# script builds nothing) for a bounded time, all at once, each on a copy of
# its seed corpus tests/fuzz/corpus/<target>, so that the committed corpus
# stays small. KV_FUZZ_SECONDS sets the time per target (60 by default).
# Each target first runs every committed input once at its full length, then
# fuzzes with inputs up to its bound (tools/fuzz-common.sh).
# A crash, leak, timeout or memory blow-up fails the run, and the input that
# caused it is copied into the target's corpus as crash-<hash>: from then on
# every run starts by running it again, until the fault is fixed.
set -euo pipefail

build=${1:?usage: tools/run-fuzz.sh BUILD_DIR}
seconds=${KV_FUZZ_SECONDS:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
corpora=$root/tests/fuzz/corpus
FUZZ_ROOT=$root
# shellcheck source=tools/fuzz-common.sh
source "$root/tools/fuzz-common.sh"

mapfile -t targets < <(find "$build/fuzz" -maxdepth 1 -type f -name '*_fuzz' -perm -u+x 2>/dev/null | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "run-fuzz: no fuzz targets in $build/fuzz (build with -DKV_FUZZ=ON first)" >&2
  exit 1
fi

# Scratch space in memory when there is some.
base=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work=$(mktemp -d "$base/kv-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "run-fuzz: ${#targets[@]} targets, ${seconds} s each"
pids=()
for bin in "${targets[@]}"; do
  name=$(basename "$bin")
  dir=$work/$name
  mkdir -p "$dir/corpus" "$dir/artifacts" "$dir/tmp"
  if [ -d "$corpora/$name" ]; then cp -Rp "$corpora/$name"/. "$dir/corpus/"; fi
  (
    start=$(date +%s)
    set +e
    export TMPDIR=$dir/tmp
    fuzz_replay "$bin" "$dir/corpus" "$dir/artifacts" "$dir/log"
    rc=$?
    if [ "$rc" -eq 0 ]; then
      # shellcheck disable=SC2046 # the flag is one word, or none
      "$bin" -max_total_time="$seconds" "${FUZZ_LIMITS[@]}" $(fuzz_max_len_flag "$name") \
        -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "$dir/corpus" >"$dir/log" 2>&1
      rc=$?
    fi
    echo "$rc" >"$dir/rc"
    echo $(($(date +%s) - start)) >"$dir/seconds"
  ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

failed=0
printf '%-16s %12s %8s %6s  %s\n' target executions seconds edges result
for bin in "${targets[@]}"; do
  name=$(basename "$bin")
  dir=$work/$name
  rc=$(cat "$dir/rc")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
  result="no finding"
  mapfile -t kept < <(fuzz_keep_findings "$dir/artifacts" "$corpora/$name")
  if [ "$rc" -ne 0 ] || [ ${#kept[@]} -gt 0 ]; then
    failed=1
    result="FAILED (exit $rc)"
    for line in "${kept[@]}"; do result="$result; $line"; done
    echo "---- $name: the end of its report" >&2
    grep -v '^"' "$dir/log" | tail -n 40 >&2
  fi
  printf '%-16s %12s %8s %6s  %s\n' "$name" "${runs:-?}" "$(cat "$dir/seconds")" \
    "$(fuzz_edges "$dir/log")" "$result"
done
exit $failed
