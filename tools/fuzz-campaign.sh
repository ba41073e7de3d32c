#!/usr/bin/env bash
# A fuzzing campaign: every fuzz target of a build folder (built with
# -DKV_FUZZ=ON; this script builds nothing) in turn, each on all cores (one
# libFuzzer process a core over one shared corpus folder), until it has made
# KV_CAMPAIGN_RUNS executions (10^8 by default) or run KV_CAMPAIGN_SECONDS (no
# bound by default), each with inputs up to its bound (tools/fuzz-common.sh).
# Runs go on past a finding (the worker that found it starts again); every
# crash, leak, timeout or memory blow-up is kept in the target's corpus as
# crash-<hash>. Afterwards the inputs that reach edges the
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

# One worker: libFuzzer over the shared corpus (each takes up what the others
# add to it) until it has made its share of the executions or the time is up,
# started again after a finding. Independent processes make a third more
# executions here than libFuzzer's fork mode, whose short jobs each load a
# part of the corpus afresh. Writes "executions status" to worker-N.result,
# the status being the last finding's (0 for none).
run_worker() {
  local bin=$1 name=$2 work=$3 i=$4 left=$5 deadline=$6
  local made=0 status=0 round=0 rc count log bounds
  while [ "$left" -gt 0 ] && [ "$round" -lt 1000 ]; do
    bounds=(-runs="$left")
    if [ "$deadline" -gt 0 ]; then
      [ "$(date +%s)" -lt "$deadline" ] || break
      bounds+=(-max_total_time=$((deadline - $(date +%s))))
    fi
    log=$work/worker-$i.log
    # shellcheck disable=SC2046 # the flag is one word, or none
    "$bin" "${bounds[@]}" -reload=1 -print_final_stats=1 "${FUZZ_LIMITS[@]}" \
      $(fuzz_max_len_flag "$name") -artifact_prefix="$work/artifacts/" \
      "$work/corpus" "$corpora/$name" >"$log" 2>&1
    rc=$?
    count=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)
    [ -z "$count" ] && { status=$rc; break; } # it could not even start
    made=$((made + count))
    left=$((left - count))
    [ "$rc" -eq 0 ] && break
    status=$rc
    cp "$log" "$work/worker-$i.finding-$round.log"
    round=$((round + 1))
  done
  echo "$made $status" >"$work/worker-$i.result"
}

failed=0
summary=()
for bin in "${targets[@]}"; do
  name=$(basename "$bin")
  work=$build/campaign/$name
  rm -rf "$work/artifacts" "$work/artifacts.after" "$work/artifacts.merge" "$work/tmp" "$work/log" \
    "$work"/worker-*
  mkdir -p "$work/corpus" "$work/artifacts" "$work/artifacts.after" "$work/artifacts.merge" \
    "$work/tmp" "$corpora/$name"
  # The targets' scratch files (the LF target writes an extract an input) go
  # to memory where there is a tmpfs: on disk, a dozen workers wait on it.
  export TMPDIR=$work/tmp
  [ -d /dev/shm ] && [ -w /dev/shm ] && TMPDIR=$(mktemp -d /dev/shm/kv-campaign.XXXXXX)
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

  echo "fuzz-campaign: $name (the workers' logs: $work/worker-*.log)"
  deadline=0
  [ "$seconds" -gt 0 ] && deadline=$((start + seconds))
  share=$(((runs + jobs - 1) / jobs))
  set +e
  for ((i = 0; i < jobs; i++)); do
    run_worker "$bin" "$name" "$work" "$i" "$share" "$deadline" &
  done
  wait
  set -e
  rc=0
  executions=0
  for ((i = 0; i < jobs; i++)); do
    read -r made status <"$work/worker-$i.result"
    executions=$((executions + made))
    [ "$status" -eq 0 ] || rc=$status
  done
  elapsed=$(($(date +%s) - start))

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

  [ "$TMPDIR" = "$work/tmp" ] || rm -rf "$TMPDIR"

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
