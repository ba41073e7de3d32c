# shellcheck shell=bash
# What tools/run-fuzz.sh and tools/fuzz-campaign.sh share (sourced, not run):
# each target's longest input, the replay of a target's committed inputs at
# their full length, and keeping what a run found as regression cases.

# The longest input libFuzzer makes for a target (-max_len). A target not
# listed gets libFuzzer's own bound (its longest seed, at least 4096 bytes).
# Each bound reaches the same edges as inputs of libFuzzer's own length in the
# same time, with more executions (docs/reliability.md has the measurements).
fuzz_max_len() {
  case $1 in
    # A piece of more than 4096 bytes fed at once is what makes the decoder
    # move what it holds to the front of its buffer: no shorter bound reaches it.
    keys_fuzz) echo 4608 ;;
    # Every key may redraw 23 rows: the time per input is the number of keys.
    # 160 bytes reach the same edges as 256, with files of some 150 lines.
    viewer_fuzz) echo 160 ;;
    # Every Enter sets the list up again over all its pages, every n or N
    # reads every title: 256 bytes reach the same edges, function by
    # function, and still hold lists of more than 100 pages.
    picker_fuzz) echo 256 ;;
    # Every line is read some ten times over (both forms, kept, passed over, in
    # runs, by the scan and the extraction): 512 bytes reach the same edges,
    # and hold documents of more than 100 pages (a page takes two bytes).
    lf_fuzz) echo 512 ;;
    *) echo "" ;;
  esac
}

# The libFuzzer flag for it, or nothing.
fuzz_max_len_flag() {
  local len
  len=$(fuzz_max_len "$1")
  [ -z "$len" ] || echo "-max_len=$len"
}

# The limits every run of a target has: a timeout per input, a memory bound.
FUZZ_LIMITS=(-timeout=25 -rss_limit_mb=2048)

# Runs every input of a corpus folder once, whole (libFuzzer cuts the inputs
# it loads for fuzzing to -max_len, so a kept crash longer than that is tried
# here): fuzz_replay BINARY CORPUS ARTIFACTS LOG. Returns the target's status.
fuzz_replay() {
  local bin=$1 corpus=$2 artifacts=$3 log=$4
  "$bin" -runs=0 -max_len=1048576 "${FUZZ_LIMITS[@]}" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1
}

# The edges a replay's log says the inputs reach.
fuzz_edges() {
  sed -n 's/^#[0-9]*[[:space:]]*\(INITED\|DONE\).* cov: \([0-9]*\).*/\2/p' "$1" | tail -n 1
}

# Copies every crash, leak, timeout or memory blow-up in ARTIFACTS into the
# target's corpus as crash-<sha1>, so that every later run tries it again
# first: fuzz_keep_findings ARTIFACTS CORPUS. Prints one line per input kept.
fuzz_keep_findings() {
  local artifacts=$1 corpus=$2 input kind kept
  mkdir -p "$corpus"
  while IFS= read -r input; do
    kind=$(basename "$input" | cut -d- -f1)
    kept=$corpus/crash-$(sha1sum "$input" | cut -c1-40)
    [ -e "$kept" ] || cp "$input" "$kept"
    echo "$kind kept as ${kept#"$FUZZ_ROOT/"}"
  done < <(find "$artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' \
    -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
}
