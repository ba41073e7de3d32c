#!/usr/bin/env bash
# bench/run.sh BUILD_DIR: the reader's figures beside the tools people know.
#
# Generates its documents in a scratch folder (10 MiB, 100 MiB and 1 GiB of
# 100 pages with lines of 60-80 characters and CR LF, each as 8-bit text and
# as UTF-8 text with some accented letters, the 1 GiB 8-bit one's lines again
# with LF line ends, documents of 10^5 and 10^6 pages of one such line each,
# a 256 MiB one for the scripted extraction, and extracts of 10 million 8-bit
# lines and of 1 GiB), then measures whole processes, the reader's run next to
# the yardstick's in every round (the indexing pass twice a round), and takes
# the median of the rounds. Every figure is also shown beside the read limit:
# bench_driver read, which reads the same file with read() and touches every
# byte, the least any reading of it costs on this machine.
#   page scan            bench_driver phase scan   vs  wc -l
#   page scan, LF        the same on the LF document  vs  the CR LF one
#   extraction           bench_driver phase extract (every page) vs cat to a file
#   extraction, LF       the same on the LF document  vs  the CR LF one
#   UTF-8 scan, extraction  the same on the UTF-8 document  vs  on the 8-bit one
#   indexing pass        bench_driver phase index  vs  wc -l
#   search, 1 GiB        bench_driver phase search (the search alone, after the
#                        indexing pass) for a text found nowhere, in any case
#                        and exactly  vs  grep -c -F
#   start to page list   the reader in a pseudo-terminal until it waits for a key
#                        (on 1 GiB, and on 10^5 pages  vs  wc -l)
#   Enter to the viewer  the reader in a pseudo-terminal, every page marked: from
#                        Enter to the viewer's first screen, counted and waiting
#                        vs  cat to a new file (tmp.kvr is new at every Enter)
#   scripted extraction  printf '<\r' | kvreader DOC > /dev/null, its keys from
#                        a file, in a folder without tmp.kvr (256 MiB and 1 GiB)
#                        vs  cat to a new file
#   page scan, 10^6 pages  bench_driver phase scan  vs  wc -l
# and, with the reader itself in a pseudo-terminal: its peak memory for a
# session on each document (scan, every page extracted, every line indexed),
# the CPU time it uses in 3 s of waiting for a key (and for a key in the search
# prompts), and the bytes it writes to the terminal for one move in the page
# list and one line move in the viewer.
# The redraw times, the frame bytes, the index's bytes a line and what a key
# costs in the page list on 100 and on 10^6 pages come from the benchmarks
# binary; so does a redraw of a page of CJK text against one of ASCII, and
# the bytes of one line move in CJK text are set against its ASCII twin. Prints the table and writes it, with the machine, into
# docs/performance.md, and the throughput chart into docs/throughput.svg.
#
# Environment: KV_BENCH_ROUNDS (5), KV_BENCH_DIR (the scratch folder; by
# default in /dev/shm when it has room, else in BUILD_DIR), KV_BENCH_DOCS=0
# to print the table only.
set -euo pipefail

build=$(cd "${1:?usage: bench/run.sh BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
rounds=${KV_BENCH_ROUNDS:-5}
driver=$build/bench_driver
reader=$build/kvreader
benchmarks=$build/benchmarks
for program in "$driver" "$reader" "$benchmarks"; do
  [ -x "$program" ] || { echo "bench/run.sh: $program is not built" >&2; exit 1; }
done

# --- The scratch folder: memory when there is room, so that the disk's
# write-back does not decide the copying figures.
need_kib=$((10 * 1024 * 1024))
if [ -n "${KV_BENCH_DIR:-}" ]; then
  scratch_parent=$KV_BENCH_DIR
elif [ -d /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR==2 {print $4}')" -gt "$need_kib" ]; then
  scratch_parent=/dev/shm
else
  scratch_parent=$build
fi
mkdir -p "$scratch_parent"
scratch=$(mktemp -d "$scratch_parent/kvbench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
scratch_fs=$(df -PT "$scratch" | awk 'NR==2 {print $2}')
cd "$scratch"
cp "$build/run/kelvarn.bsv" .

results=$scratch/results.txt
: >"$results"
put() { echo "$1 $2" >>"$results"; }
get() { awk -v k="$1" '$1 == k {v = $2} END {print v}' "$results"; }
field() { sed -n "s/^$1=//p"; }
median() { sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "== Generating the documents in $scratch ($scratch_fs)"
sizes="10m 100m 1g"
script_sizes="256m 1g"
declare -A bytes_of=([10m]=$((10 << 20)) [100m]=$((100 << 20)) [256m]=$((256 << 20)) [1g]=$((1 << 30)))
declare -A label_of=([10m]="10 MiB" [100m]="100 MiB" [256m]="256 MiB" [1g]="1 GiB")
for s in $sizes; do
  "$driver" generate document "${bytes_of[$s]}" "doc-$s.txt"
  "$driver" generate utf8-document "${bytes_of[$s]}" "utf8-$s.txt"
done
"$driver" generate document "${bytes_of[256m]}" doc-256m.txt
# The same lines as doc-1g.txt, each ended by LF alone.
"$driver" generate document-lf "${bytes_of[1g]}" doc-1g-lf.txt
for n in 100000 1000000; do "$driver" generate pages "$n" "pages-$n.txt"; done
"$driver" generate lines 10000000 lines-10m.txt
# Lines of 70 characters and CR LF on the average: 1 GiB.
"$driver" generate lines $(((1 << 30) / 72)) extract-1g.txt
for f in doc-*.txt utf8-*.txt pages-*.txt lines-10m.txt extract-1g.txt; do cat "$f" >/dev/null; done  # in the page cache
# What the scripted extraction types: every page marked, Enter.
printf '<\r' >keys-all.txt
# The files whose read limit is measured: every file a figure reads.
limit_files="doc-10m.txt doc-100m.txt doc-256m.txt doc-1g.txt lines-10m.txt extract-1g.txt pages-100000.txt pages-1000000.txt"
# The texts searched for: found nowhere in the extract (letters at random
# make them unlikely; the rounds check it), one without capitals and one with.
declare -A text_of=([fold]=kvreader [exact]=Kvreader)

# --- Whole processes, A next to B.
timed() {  # NAME COMMAND...: one run, its wall time and peak memory kept
  local name=$1
  shift
  local out
  out=$("$@")
  [ "$(echo "$out" | field status)" = 0 ] || { echo "$name failed: $out" >&2; exit 1; }
  echo "$out" | field wall_ms >>"$scratch/$name.ms"
  echo "$out" | field maxrss_kib >>"$scratch/$name.kib"
}
in_pty() { "$driver" pty "$@"; }
grep_nothing() {  # NAME TEXT FILE: grep -c -F, which must find no line (status 1)
  local out
  out=$("$driver" time -- grep -c -F "$2" "$3")
  [ "$(echo "$out" | field status)" = 1 ] || { echo "grep found \"$2\" in $3: $out" >&2; exit 1; }
  echo "$out" | field wall_ms >>"$scratch/$1.ms"
}
search_nothing() {  # NAME TEXT FILE: the viewer's search, which must find nothing
  local figures=$scratch/search-figures.txt
  timed "$1-process" in_pty -- "$driver" phase search "$3" "$2" "$figures"
  [ "$(field search_found <"$figures")" = 0 ] || { echo "the search found \"$2\" in $3" >&2; exit 1; }
  field search_ms <"$figures" >>"$scratch/$1.ms"
}

# Each size writes its copies in a folder of its own: emptying a file of
# 1 GiB costs as much as writing 10 MiB, so every copy replaces its own size.
for s in $sizes; do mkdir -p "copy-$s" "copy-utf8-$s"; done
# The scripted extraction's folder, with the backdrop.
mkdir -p scripted && cp kelvarn.bsv scripted/
echo "== $rounds rounds of each comparison (the indexing pass: $((2 * rounds)))"
for round in $(seq "$rounds"); do
  for s in $sizes; do
    timed "scan-$s" in_pty -- "$driver" phase scan "doc-$s.txt"
    timed "wc-$s" "$driver" time -- wc -l "doc-$s.txt"
    (cd "copy-$s" && timed "extract-$s" in_pty -- "$driver" phase extract "../doc-$s.txt")
    timed "cat-$s" "$driver" time --stdout "copy-$s/cat.txt" -- cat "doc-$s.txt"
    timed "scan-utf8-$s" in_pty -- "$driver" phase scan "utf8-$s.txt"
    (cd "copy-utf8-$s" && timed "extract-utf8-$s" in_pty -- "$driver" phase extract "../utf8-$s.txt")
  done
  for f in $limit_files; do timed "read-${f%.txt}" "$driver" time -- "$driver" read "$f"; done
  # The new files are removed as soon as they are written (and checked).
  for s in $script_sizes; do
    # Which of the two writes its new file first changes from round to round:
    # the one after meets the memory the other has just given back.
    if [ $((round % 2)) = 0 ]; then
      timed "cat-new-$s" "$driver" time --stdout new.txt -- cat "doc-$s.txt"
      rm new.txt
    fi
    (cd scripted && timed "script-$s" "$driver" time --stdin ../keys-all.txt -- "$reader" "../doc-$s.txt")
    # It writes what the extraction phase writes (copy-1g's extract is the 1 GiB one's).
    if [ "$s" = 1g ] && ! cmp -s scripted/tmp.kvr copy-1g/tmp.kvr; then
      echo "the scripted extraction of doc-$s.txt wrote another extract than the extraction phase" >&2
      exit 1
    fi
    rm scripted/tmp.kvr
    if [ $((round % 2)) = 1 ]; then
      timed "cat-new-$s" "$driver" time --stdout new.txt -- cat "doc-$s.txt"
      rm new.txt
    fi
  done
  # Enter to the viewer's first screen, every page marked; leaving the viewer deletes tmp.kvr.
  out=$(in_pty idle:picker 'send:<' idle clock:enter 'send:\r' idle:viewer 'send:\e\eq' idle 'send:\e\eq' -- "$reader" doc-1g.txt)
  echo "$out" | awk -F= '$1 == "enter_ms" {e = $2} $1 == "viewer_ms" {v = $2} END {print v - e}' >>"$scratch/enter-1g.ms"
  timed scan-1g-lf in_pty -- "$driver" phase scan doc-1g-lf.txt
  # Its extract replaces the CR LF one, of the same size.
  (cd copy-1g && timed extract-1g-lf in_pty -- "$driver" phase extract ../doc-1g-lf.txt)
  for again in 1 2; do
    timed index in_pty -- "$driver" phase index lines-10m.txt
    timed wc-lines "$driver" time -- wc -l lines-10m.txt
  done
  for way in fold exact; do
    search_nothing "search-$way" "${text_of[$way]}" extract-1g.txt
    grep_nothing "grep-$way" "${text_of[$way]}" extract-1g.txt
  done
  # The reader itself: start, page scan, page list drawn and waiting.
  out=$(in_pty idle:picker 'send:\e\eq' -- "$reader" doc-1g.txt)
  echo "$out" | field picker_ms >>"$scratch/start-1g.ms"
  # Documents of many short pages.
  out=$(in_pty idle:picker 'send:\e\eq' -- "$reader" pages-100000.txt)
  echo "$out" | field picker_ms >>"$scratch/start-pages-1e5.ms"
  timed wc-pages-1e5 "$driver" time -- wc -l pages-100000.txt
  timed scan-pages-1e6 in_pty -- "$driver" phase scan pages-1000000.txt
  timed wc-pages-1e6 "$driver" time -- wc -l pages-1000000.txt
  echo "round $round of $rounds done"
done
rm -rf copy-* scripted

for name in $(cd "$scratch" && ls *.ms | sed 's/\.ms$//'); do
  put "$name" "$(median <"$scratch/$name.ms")"
done
for s in $sizes; do put "scan-$s-kib" "$(sort -n "$scratch/scan-$s.kib" | tail -1)"; done
put scan-pages-1e6-kib "$(sort -n "$scratch/scan-pages-1e6.kib" | tail -1)"

echo "== The reader in a pseudo-terminal"
for s in $sizes; do
  # A whole session: every page marked and extracted, every line indexed.
  out=$(in_pty idle 'send:<\r' idle 'send:\e\eq' idle 'send:\e\eq' -- "$reader" "doc-$s.txt")
  put "session-$s-kib" "$(echo "$out" | field maxrss_kib)"
done
# 10^6 pages: to the page list and out; then every page marked and extracted.
out=$(in_pty idle:picker 'send:\e\eq' -- "$reader" pages-1000000.txt)
put list-pages-1e6-kib "$(echo "$out" | field maxrss_kib)"
out=$(in_pty idle 'send:<\r' idle 'send:\e\eq' idle 'send:\e\eq' -- "$reader" pages-1000000.txt)
[ "$(echo "$out" | field status)" = 0 ] || { echo "the session on 10^6 pages failed: $out" >&2; exit 1; }
put session-pages-1e6-kib "$(echo "$out" | field maxrss_kib)"
out=$(in_pty idle mark 'send:\e[B' idle bytes:picker_down cpu:3000:picker_wait \
  'send:/' idle cpu:3000:picker_prompt_wait 'send:\e\eq' idle \
  'send: ' idle 'send:\r' idle mark 'send:\e[B' idle bytes:viewer_down \
  mark 'send:\e[B' idle bytes:viewer_next_down \
  mark 'send:\e[A' idle bytes:viewer_up cpu:3000:viewer_wait \
  'send:/' idle cpu:3000:viewer_prompt_wait 'send:\e\eq' idle \
  'send:\e\eq' idle 'send:\e\eq' -- "$reader" doc-10m.txt)
for key in picker_down_bytes viewer_down_bytes viewer_next_down_bytes viewer_up_bytes picker_wait_cpu_ms \
  viewer_wait_cpu_ms picker_prompt_wait_cpu_ms viewer_prompt_wait_cpu_ms; do
  put "$key" "$(echo "$out" | field "$key")"
done

echo "== The benchmarks binary: redraws, frames, the index's memory"
json=$scratch/benchmarks.json
KV_BENCH_LINES=10000000 "$benchmarks" --benchmark_filter='BM_Redraw|BM_Frame|BM_IndexLines|BM_PickerKey' \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_format=json \
  >"$json" 2>/dev/null
# name real_time time_unit bytes_per_line bytes_per_frame key_us of each median.
awk '
  /"name":/ { gsub(/[",]/, "", $2); name = $2 }
  /"real_time":/ { gsub(/,/, "", $2); t[name] = $2 }
  /"time_unit":/ { gsub(/[",]/, "", $2); u[name] = $2 }
  /"index_bytes_per_line":/ { gsub(/,/, "", $2); b[name] = $2 }
  /"bytes_per_frame":/ { gsub(/,/, "", $2); f[name] = $2 }
  /"key_us":/ { gsub(/,/, "", $2); k[name] = $2 }
  END { for (n in t) if (n ~ /_median$/) print n, t[n], u[n], (n in b ? b[n] : "-"), (n in f ? f[n] : "-"), (n in k ? k[n] : "-") }
' "$json" >"$scratch/bench.txt"
bench() { awk -v n="$1" -v c="$2" '$1 == n {print $c}' "$scratch/bench.txt"; }
put redraw-top-us "$(bench BM_Redraw/0_median 2)"
put redraw-end-us "$(bench BM_Redraw/1_median 2)"
put index-bytes-per-line "$(bench BM_IndexLines/real_time_median 4)"
put frame-nothing-ns "$(bench BM_FrameNothingChanged_median 2)"
put frame-row-ns "$(bench BM_FrameOneRowChanged_median 2)"
put frame-all-ns "$(bench BM_FrameEverythingChanged_median 2)"
put frame-row-bytes "$(bench BM_FrameOneRowChanged_median 5)"
put frame-all-bytes "$(bench BM_FrameEverythingChanged_median 5)"
# A key in the page list: the scenarios of bench/picker_bench.cpp by number.
for key in 0 1 2 3 4; do
  for pages in 100 1000000; do
    put "key-$key-$pages-us" "$(bench "BM_PickerKey/key:$key/pages:$pages/manual_time_median" 6)"
  done
done

# --- Wide characters: a redraw of a page of CJK text against ASCII (the
# benchmarks binary), and the bytes of one line move in CJK text against its
# twin in ASCII, whose lines take the same columns in a byte less a column.
"$benchmarks" --benchmark_filter='BM_RedrawCharacters' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$scratch/wide.json" 2>/dev/null
awk '
  /"name":/ { gsub(/[",]/, "", $2); name = $2 }
  /"real_time":/ { gsub(/,/, "", $2); if (name ~ /_median$/) print name, $2 }
' "$scratch/wide.json" >"$scratch/wide.txt"
for arg in 0 1 2; do
  put "redraw-wide-$arg-us" "$(awk -v n="BM_RedrawCharacters/${arg}_median" '$1 == n {print $2}' "$scratch/wide.txt")"
done
"$driver" generate wide-document $((1 << 20)) wide.txt
"$driver" generate wide-twin-document $((1 << 20)) wide-twin.txt
for f in wide wide-twin; do
  out=$(in_pty idle 'send: ' idle 'send:\r' idle mark 'send:\e[B' idle bytes:viewer_down \
    'send:\e\eq' idle 'send:\e\eq' -- "$reader" "$f.txt")
  put "$f-down-bytes" "$(echo "$out" | field viewer_down_bytes)"
done

# --- The table.
ms() { awk -v v="$1" 'BEGIN {printf(v < 10 ? "%.1f ms" : "%.0f ms", v)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf("%.2fx", a / b)}'; }
mib() { awk -v k="$1" 'BEGIN {printf("%.1f MiB", k / 1024)}'; }
verdict() { awk "BEGIN {print ($1) ? \"yes\" : \"**no**\"}"; }

table=$scratch/table.md
# The reader's time as a multiple of the read limit of the file it reads.
limit() { awk -v a="$1" -v b="$(get "read-${2%.txt}")" 'BEGIN {printf("%.2fx", a / b)}'; }
within_limit() { awk -v a="$1" -v b="$(get "read-${2%.txt}")" -v r="$3" 'BEGIN {print a / b <= r}'; }
{
  echo "| figure | reader | yardstick | ratio | read limit | target | met |"
  echo "| --- | ---: | ---: | ---: | ---: | --- | --- |"
  for s in $sizes; do
    a=$(get "read-doc-$s") b=$(get "wc-$s")
    echo "| the read limit, ${label_of[$s]}: read() of every byte | $(ms "$a") | wc -l $(ms "$b") | $(ratio "$a" "$b") | | | |"
  done
  for s in $sizes; do
    a=$(get "scan-$s") b=$(get "wc-$s")
    target="" met=""
    if [ "$s" = 1g ]; then target="within 2x"; met=$(verdict "$a / $b <= 2"); fi
    echo "| page scan, ${label_of[$s]} | $(ms "$a") | wc -l $(ms "$b") | $(ratio "$a" "$b") | $(limit "$a" "doc-$s") | $target | $met |"
  done
  a=$(get scan-1g-lf) b=$(get scan-1g)
  echo "| page scan, 1 GiB, LF line ends | $(ms "$a") | CR LF $(ms "$b") | $(ratio "$a" "$b") | $(limit "$a" doc-1g) | within 1.1x | $(verdict "$a / $b <= 1.1") |"
  k=$(get scan-1g-kib)
  echo "| page scan, 1 GiB: peak memory | $(mib "$k") | | | | under 16 MiB | $(verdict "$k < 16384") |"
  a=$(get start-1g) b=$(get wc-1g)
  echo "| the reader, 1 GiB: start to page list waiting | $(ms "$a") | wc -l $(ms "$b") | $(ratio "$a" "$b") | $(limit "$a" doc-1g) | at or under wc -l, within 1.3x of the read limit | $(verdict "$a <= $b && $(within_limit "$a" doc-1g 1.3)") |"
  a=$(get start-pages-1e5) b=$(get wc-pages-1e5)
  echo "| the reader, 10^5 one-line pages: start to page list waiting | $(ms "$a") | wc -l $(ms "$b") | $(ratio "$a" "$b") | $(limit "$a" pages-100000) | within 4x | $(verdict "$a / $b <= 4") |"
  a=$(get scan-pages-1e6) b=$(get wc-pages-1e6)
  echo "| page scan, 10^6 one-line pages | $(ms "$a") | wc -l $(ms "$b") | $(ratio "$a" "$b") | $(limit "$a" pages-1000000) | | |"
  k=$(get list-pages-1e6-kib)
  echo "| the reader, 10^6 one-line pages: peak memory to the page list | $(mib "$k") | | | | at most 96 MiB | $(verdict "$k <= 96 * 1024") |"
  for s in $sizes; do
    a=$(get "extract-$s") b=$(get "cat-$s")
    target="" met=""
    if [ "$s" = 1g ]; then target="within 3x"; met=$(verdict "$a / $b <= 3"); fi
    echo "| extraction of every page, ${label_of[$s]} | $(ms "$a") | cat $(ms "$b") | $(ratio "$a" "$b") | $(limit "$a" "doc-$s") | $target | $met |"
  done
  a=$(get extract-1g-lf) b=$(get extract-1g)
  echo "| extraction of every page, 1 GiB, LF line ends | $(ms "$a") | CR LF $(ms "$b") | $(ratio "$a" "$b") | $(limit "$a" doc-1g) | | |"
  for s in $script_sizes; do
    a=$(get "script-$s") b=$(get "cat-new-$s")
    echo "| the scripted extraction, ${label_of[$s]}: \`printf '<\\r' \\| kvreader DOC > /dev/null\` | $(ms "$a") | cat to a new file $(ms "$b") | $(ratio "$a" "$b") | $(limit "$a" "doc-$s") | within 1.5x | $(verdict "$a / $b <= 1.5") |"
  done
  a=$(get enter-1g) b=$(get cat-new-1g)
  echo "| the reader, 1 GiB, every page marked: Enter to the viewer's counted first screen | $(ms "$a") | cat to a new file $(ms "$b") | $(ratio "$a" "$b") | $(limit "$a" doc-1g) | within 1.1x | $(verdict "$a / $b <= 1.1") |"
  for phase in scan extract; do
    if [ "$phase" = scan ]; then what="page scan"; else what="extraction of every page"; fi
    for s in $sizes; do
      a=$(get "$phase-utf8-$s") b=$(get "$phase-$s")
      target="" met=""
      if [ "$s" = 1g ]; then target="within 1.1x"; met=$(verdict "$a / $b <= 1.1"); fi
      echo "| $what, UTF-8 text, ${label_of[$s]} | $(ms "$a") | 8-bit $(ms "$b") | $(ratio "$a" "$b") | $(limit "$a" "doc-$s") | $target | $met |"
    done
  done
  a=$(get index) b=$(get wc-lines)
  echo "| indexing pass, 10 million lines | $(ms "$a") | wc -l $(ms "$b") | $(ratio "$a" "$b") | $(limit "$a" lines-10m) | within 2x | $(verdict "$a / $b <= 2") |"
  for way in fold exact; do
    a=$(get "search-$way") b=$(get "grep-$way")
    if [ "$way" = fold ]; then what="any case"; else what="exactly"; fi
    echo "| search, 1 GiB extract, found nowhere: \"${text_of[$way]}\" ($what) | $(ms "$a") | grep -c -F $(ms "$b") | $(ratio "$a" "$b") | $(limit "$a" extract-1g) | within 1.5x, and 1.2x of the read limit | $(verdict "$a / $b <= 1.5 && $(within_limit "$a" extract-1g 1.2)") |"
  done
  v=$(get index-bytes-per-line)
  echo "| line index, bytes a line | $(printf '%.2f' "$v") | | | | at most 2.2 | $(verdict "$v <= 2.2") |"
  t=$(get redraw-top-us) e=$(get redraw-end-us)
  echo "| viewer redraw at line 1 / at the end | $(printf '%.1f / %.1f µs' "$t" "$e") | | $(ratio "$t" "$e") | | the same, under 50 µs | $(verdict "$t < 50 && $e < 50 && $t / $e < 1.5 && $e / $t < 1.5") |"
  for s in $sizes; do
    k=$(get "session-$s-kib") target="" met=""
    if [ "$s" = 1g ]; then target="within 35 MiB"; met=$(verdict "$k <= 35 * 1024"); fi
    echo "| a whole session, ${label_of[$s]}: peak memory | $(mib "$k") | | | | $target | $met |"
  done
  echo "| a whole session, 10^6 one-line pages, every page extracted: peak memory | $(mib "$(get session-pages-1e6-kib)") | | | | | |"
  us() { awk -v v="$1" 'BEGIN {printf(v < 10 ? "%.2f µs" : "%.0f µs", v)}'; }
  what=("Up and Down" "PgUp and PgDn" "Home and End")
  for key in 0 1 2; do
    a=$(get "key-$key-1000000-us") b=$(get "key-$key-100-us")
    echo "| a key in the page list, 10^6 pages: ${what[$key]} | $(us "$a") | 100 pages $(us "$b") | $(ratio "$a" "$b") | | the same (within 1.5x) | $(verdict "$a / $b <= 1.5") |"
  done
  a=$(get key-3-1000000-us) b=$(get key-3-100-us)
  echo "| F2 and F3 in the page list, 10^6 pages (every mark set once) | $(us "$a") | 100 pages $(us "$b") | $(ratio "$a" "$b") | | | |"
  a=$(get key-4-1000000-us)
  echo "| title search over 10^6 titles, found nowhere | $(ms "$(awk -v v="$a" 'BEGIN {print v / 1000}')") | | | | within 50 ms | $(verdict "$a <= 50000") |"
  p=$(get picker_wait_cpu_ms) v=$(get viewer_wait_cpu_ms)
  echo "| CPU time in 3 s of waiting for a key (page list / viewer) | $p / $v ms | | | | none measurable | $(verdict "$p < 1 && $v < 1") |"
  p=$(get picker_prompt_wait_cpu_ms) v=$(get viewer_prompt_wait_cpu_ms)
  echo "| CPU time in 3 s of waiting in the search prompt (page list / viewer) | $p / $v ms | | | | none measurable | $(verdict "$p < 1 && $v < 1") |"
  p=$(get picker_down_bytes)
  echo "| one move in the page list | $p bytes | | | | under 200 bytes | $(verdict "$p < 200") |"
  d=$(get viewer_down_bytes) n=$(get viewer_next_down_bytes) u=$(get viewer_up_bytes)
  echo "| one line move in the viewer (first Down / next Down / Up) | $d / $n / $u bytes | | | | at most 100 bytes | $(verdict "$d <= 100 && $n <= 100 && $u <= 100") |"
  echo "| renderer frame: nothing / one row / everything changed | $(printf '%.2f / %.2f / %.1f µs' \
    "$(awk -v v="$(get frame-nothing-ns)" 'BEGIN {print v / 1000}')" \
    "$(awk -v v="$(get frame-row-ns)" 'BEGIN {print v / 1000}')" \
    "$(awk -v v="$(get frame-all-ns)" 'BEGIN {print v / 1000}')") | | | | | |"
  echo "| renderer frame bytes: one row / everything changed | $(printf '%.0f / %.0f' "$(get frame-row-bytes)" "$(get frame-all-bytes)") bytes | | | | | |"
} >"$table"
{
  a=$(get redraw-wide-1-us) b=$(get redraw-wide-0-us) u=$(get redraw-wide-2-us)
  echo "| viewer redraw and its frame: a page of CJK text / of ASCII as 8-bit text | $(printf '%.1f µs' "$a") | $(printf '%.1f µs' "$b") | $(ratio "$a" "$b") | within 3x | $(verdict "$a / $b <= 3") |"
  echo "| viewer redraw and its frame: a page of CJK text / of ASCII as UTF-8 | $(printf '%.1f µs' "$a") | $(printf '%.1f µs' "$u") | $(ratio "$a" "$u") | | |"
  w=$(get wide-down-bytes) t=$(get wide-twin-down-bytes)
  echo "| one line move in the viewer, CJK text (Down) | $w bytes | ASCII twin $t bytes | | at most the twin's and the line's 40 more | $(verdict "$w <= $t + 40") |"
} >>"$table"

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
machine="$(nproc) processors, $cpu, $(awk '/MemTotal/ {printf("%.0f GiB", $2 / 1048576)}' /proc/meminfo) of memory, Linux $(uname -r); scratch folder on $scratch_fs; $rounds rounds, medians; $(date -u +%Y-%m-%d)"

echo
echo "Machine: $machine"
echo
cat "$table"

[ "${KV_BENCH_DOCS:-1}" = 0 ] && exit 0

# --- The chart: throughput against document size, reader and yardstick.
svg=$source_dir/docs/throughput.svg
{
  for s in $sizes; do
    echo "$s ${bytes_of[$s]} $(get "scan-$s") $(get "wc-$s") $(get "extract-$s") $(get "cat-$s") $(get "read-doc-$s")"
  done
} | awk '
  {
    size[NR] = $2
    for (i = 3; i <= 7; ++i) { g = $2 / ($i / 1000) / 1e9; v[NR, i] = g; if (g > top) top = g }
  }
  END {
    w = 640; h = 380; left = 64; right = 170; up = 40; down = 56
    pw = w - left - right; ph = h - up - down
    top = int(top + 1.999)
    name[3] = "page scan (reader)"; name[4] = "wc -l"
    name[5] = "extraction (reader)"; name[6] = "cat to a file"; name[7] = "read limit"
    color[3] = "#1f5fbf"; color[4] = "#1f5fbf"; color[5] = "#c0392b"; color[6] = "#c0392b"; color[7] = "#777777"
    dash[3] = ""; dash[4] = " stroke-dasharray=\"6 4\""; dash[5] = ""; dash[6] = " stroke-dasharray=\"6 4\""; dash[7] = " stroke-dasharray=\"2 3\""
    printf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" font-family=\"sans-serif\" font-size=\"12\">\n", w, h)
    printf("<rect width=\"%d\" height=\"%d\" fill=\"white\"/>\n", w, h)
    printf("<text x=\"%d\" y=\"22\" font-size=\"14\">Throughput against document size (GB/s, whole processes)</text>\n", left)
    for (t = 0; t <= top; ++t) {
      y = up + ph - ph * t / top
      printf("<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", left, y, left + pw, y)
      printf("<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">%d</text>\n", left - 6, y + 4, t)
    }
    split("10 MiB|100 MiB|1 GiB", label, "|")
    for (n = 1; n <= NR; ++n) {
      x[n] = left + pw * (n - 1) / (NR - 1)
      printf("<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%s</text>\n", x[n], up + ph + 18, label[n])
    }
    printf("<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">document size</text>\n", left + pw / 2, h - 12)
    printf("<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"black\"/>\n", left, up + ph, left + pw, up + ph)
    printf("<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"black\"/>\n", left, up, left, up + ph)
    for (i = 3; i <= 7; ++i) {
      pts = ""
      for (n = 1; n <= NR; ++n) pts = pts sprintf("%.1f,%.1f ", x[n], up + ph - ph * v[n, i] / top)
      printf("<polyline points=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"2\"%s/>\n", pts, color[i], dash[i])
      for (n = 1; n <= NR; ++n)
        printf("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"%s\"/>\n", x[n], up + ph - ph * v[n, i] / top, color[i])
      ly = up + 10 + (i - 3) * 20
      printf("<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"%s\" stroke-width=\"2\"%s/>\n", w - right + 14, ly, w - right + 40, ly, color[i], dash[i])
      printf("<text x=\"%d\" y=\"%d\">%s</text>\n", w - right + 46, ly + 4, name[i])
    }
    print "</svg>"
  }
' >"$svg"

# --- docs/performance.md: the table and the machine between their markers.
doc=$source_dir/docs/performance.md
if [ -f "$doc" ] && grep -q '<!-- bench:table -->' "$doc"; then
  awk -v table="$table" -v machine="$machine" '
    /<!-- bench:table -->/ {
      print; print ""; print "Machine: " machine; print ""
      while ((getline line < table) > 0) print line
      print ""; skip = 1; next
    }
    /<!-- \/bench:table -->/ { skip = 0 }
    !skip { print }
  ' "$doc" >"$scratch/performance.md"
  cp "$scratch/performance.md" "$doc"
  echo
  echo "Wrote $doc and $svg"
else
  echo "docs/performance.md has no table markers; wrote $svg only" >&2
fi
