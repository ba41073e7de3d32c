#!/usr/bin/env bash
# A fuzzing campaign: every fuzz target of a build folder (built with
# -DKV_FUZZ=ON; this script builds nothing) in turn, each on all cores
# (libFuzzer's fork mode), until it has made KV_CAMPAIGN_RUNS executions
# (10^8 by default) or run KV_CAMPAIGN_SECONDS (no bound by default), each
# with inputs up to its bound (tools/fuzz-common.sh). Runs go on past a
# finding; every crash, leak, timeout or memory blow-up is kept in the
# target's corpus as crash-<hash>. Afterwards the inputs that reach edges the
# committed corpus does not reach are merged into it (edges alone, not their
# hit counts, so that it stays small).
#
# KV_CAMPAIGN_JOBS sets the workers (all cores by default); KV_CAMPAIGN_TARGETS
# (names, blank-separated) picks targets. The campaign's own corpus of each
# target stays in BUILD_DIR/campaign/<target>/corpus, and the next campaign
# goes on from it. Exits 1 when a target found something or a kept input
# still fails.
set -euo pipefail

build=${1:?usage: tools/fuzz-campaign.sh BUILD_DIR}
runs=${KV_CAMPAIGN_RUNS:-100000000}
seconds=${KV_CAMPAIGN_SECONDS:-0}
jobs=${KV_CAMPAIGN_JOBS:-$(nproc 2>/dev/null || echo 2)}
root=$(cd "$(dirname "$0")/.." && pwd)
corpora=$root/tests/fuzz/corpus
FUZZ_ROOT=$root
# shellcheck source=tools/fuzz-common.sh
source "$root/tools/fuzz-common.sh"

mapfile -t targets < <(find "$build/fuzz" -maxdepth 1 -type f -name '*_fuzz' -perm -u+x 2>/dev/null | sort)
if [ -n "${KV_CAMPAIGN_TARGETS:-}" ]; then
  chosen=()
  for bin in "${targets[@]}"; do
    for want in $KV_CAMPAIGN_TARGETS; do [ "$(basename "$bin")" = "$want" ] && chosen+=("$bin"); done
  done
  targets=("${chosen[@]}")
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz-campaign: no fuzz targets in $build/fuzz (build with -DKV_FUZZ=ON first)" >&2
  exit 1
fi

limit="$runs executions"
[ "$seconds" -gt 0 ] && limit="$limit or $seconds s"
echo "fuzz-campaign: ${#targets[@]} targets in turn, $jobs workers each, until $limit"

failed=0
summary=()
for bin in "${targets[@]}"; do
  name=$(basename "$bin")
  work=$build/campaign/$name
  rm -rf "$work/artifacts" "$work/artifacts.after" "$work/artifacts.merge" "$work/tmp"
  mkdir -p "$work/corpus" "$work/artifacts" "$work/artifacts.after" "$work/artifacts.merge" \
    "$work/tmp" "$corpora/$name"
  export TMPDIR=$work/tmp
  start=$(date +%s)

  # The committed inputs first, whole: the edges they reach, and whether a
  # kept crash still fails.
  set +e
  fuzz_replay "$bin" "$corpora/$name" "$work/artifacts" "$work/replay.log"
  rc=$?
  set -e
  before=$(fuzz_edges "$work/replay.log")
  if [ "$rc" -ne 0 ]; then
    failed=1
    echo "---- $name: a committed input fails; no campaign for it" >&2
    grep -v '^"' "$work/replay.log" | tail -n 40 >&2
    summary+=("$(printf '%-16s %12s %8s %5s %11s %6s  %s' "$name" - - "$jobs" "${before:--}" - \
      "FAILED: a committed input fails (exit $rc)")")
    continue
  fi

  echo "fuzz-campaign: $name (the log: $work/log)"
  bounds=(-runs="$runs")
  [ "$seconds" -gt 0 ] && bounds+=(-max_total_time="$seconds")
  set +e
  # shellcheck disable=SC2046 # the flag is one word, or none
  "$bin" -fork="$jobs" -ignore_crashes=1 "${bounds[@]}" "${FUZZ_LIMITS[@]}" \
    $(fuzz_max_len_flag "$name") -artifact_prefix="$work/artifacts/" \
    "$work/corpus" "$corpora/$name" >"$work/log" 2>&1
  rc=$?
  set -e
  elapsed=$(($(date +%s) - start))
  # The fork mode's last report: #executions: cov: ... crash: o/t/c
  executions=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$work/log" | tail -n 1)

  # Inputs that reach new edges join the committed corpus (whole: the merge
  # reads inputs of up to 1 MiB); then the edges the corpus reaches now, and
  # the findings join it.
  "$bin" -merge=1 -use_counters=0 "${FUZZ_LIMITS[@]}" -artifact_prefix="$work/artifacts.merge/" \
    "$corpora/$name" "$work/corpus" \
    >"$work/merge.log" 2>&1 || echo "fuzz-campaign: $name: the merge failed ($work/merge.log)" >&2
  added=$(sed -n 's/^MERGE-OUTER: \([0-9]*\) new files.*/\1/p' "$work/merge.log" | tail -n 1)
  set +e
  fuzz_replay "$bin" "$corpora/$name" "$work/artifacts.after" "$work/replay-after.log"
  set -e
  after=$(fuzz_edges "$work/replay-after.log")
  # What the fuzzing, the merge or the replay after it found.
  mapfile -t kept < <(for dir in artifacts artifacts.merge artifacts.after; do
    fuzz_keep_findings "$work/$dir" "$corpora/$name"
  done)

  result="no finding"
  if [ "$rc" -ne 0 ] || [ ${#kept[@]} -gt 0 ]; then
    failed=1
    result="FOUND (exit $rc)"
    for line in "${kept[@]}"; do result="$result; $line"; done
  fi
  summary+=("$(printf '%-16s %12s %8s %5s %11s %6s  %s' "$name" "${executions:-?}" "$elapsed" \
    "$jobs" "${before:-?}->${after:-?}" "${added:-0}" "$result")")
done

printf '%-16s %12s %8s %5s %11s %6s  %s\n' target executions seconds cores edges added result
printf '%s\n' "${summary[@]}"
exit $failed
