#!/usr/bin/env bash
# Builds the benchmarks, runs them and prints the Markdown tables.
#
#   bench/run.sh                                     the whole run, about 19 minutes on 15 CPUs
#   QUORXML_BENCH_FILTER='^parse/state/' bench/run.sh        a subset (extended regex)
#
# Every benchmark runs in a process of its own, with glibc's heap as any
# program gets it: no tunables, no mallopt. Where glibc puts QuorXML's many
# small blocks depends on what the process allocated and freed before, and a
# fresh process gives each measurement the same start.
#
# Three parts:
#   1. time and memory of every library on every document (the main table);
#   2. parse and restore plus release again with the trim threshold raised
#      (GLIBC_TUNABLES=glibc.malloc.trim_threshold=1000000000), labelled as
#      such: what a process tuned not to give memory back would see;
#   3. instructions per element under callgrind (when valgrind is there) for
#      QuorXML, the data model's bound and floor and pugixml: counts that the
#      machine's load does not move, unlike the timings.
# Besides, the drawing model through quorxml::Save and Load, hand-written
# pugixml code and cereal (quorxml_drawing_bench, when cereal is there).
#
# The JSON results go to build/bench/results (QUORXML_BENCH_OUT), one file per
# benchmark, the console output to time.log and memory.log there, the tuned
# run to tuned/ and the counts to counts.txt there.
# QUORXML_BENCH_MIN_TIME (seconds, default 0.5) trades time for steadier
# figures; QUORXML_BENCH_CPU=N runs every timed benchmark pinned to CPU N
# (the counts of part 3 still use every CPU); QUORXML_BENCH_COUNTS=0 skips
# part 3; QUORXML_JOBS sets the build's jobs (default: every core memory
# allows for). The run is long: start it in
# the background (nohup bench/run.sh > table.md &) and poll.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/deps.sh
source scripts/deps.sh
quorxml_need "${QUORXML_NATIVE_PACKAGES[@]}" "${QUORXML_BENCH_PACKAGES[@]}"

out=${QUORXML_BENCH_OUT:-build/bench/results}
min_time=${QUORXML_BENCH_MIN_TIME:-0.5}
filter=${QUORXML_BENCH_FILTER:-.}
counts=${QUORXML_BENCH_COUNTS:-1}
programs=build/bench/bench
pin=()
[ -n "${QUORXML_BENCH_CPU:-}" ] && pin=(taskset -c "$QUORXML_BENCH_CPU")

# Only the library and the benchmarks: the tools and examples play no part.
cmake --preset bench -DQUORXML_BUILD_TOOLS=OFF -DQUORXML_BUILD_EXAMPLES=OFF >/dev/null
targets=(quorxml_bench quorxml_memory)
[ -f /usr/include/cereal/cereal.hpp ] && targets+=(quorxml_drawing_bench)
command -v valgrind >/dev/null && targets+=(quorxml_count)
cmake --build --preset bench --target "${targets[@]}" -j "$(quorxml_jobs)" >/dev/null

mkdir -p "$out" "$out/tuned"
rm -f "$out"/*.json "$out"/*.log "$out"/counts.txt "$out"/tuned/*.json

# run PROGRAM FOLDER LOG FILTER [OPTION...]: each of the program's benchmarks
# that FILTER matches, on its own.
run() {
  local program=$1 folder=$2 log=$3 only=$4
  shift 4
  local name
  for name in $("$programs/$program" --benchmark_list_tests | cut -d/ -f1-3 | grep -E -- "$filter" | grep -E -- "$only" || true); do
    "${pin[@]}" "$programs/$program" --benchmark_filter="^$name/" "$@" \
      --benchmark_out="$folder/${name//\//_}.json" --benchmark_out_format=json >>"$folder/$log" 2>&1
  done
}

run quorxml_memory "$out" memory.log .
run quorxml_bench "$out" time.log . --benchmark_min_time="$min_time"
[ -x "$programs/quorxml_drawing_bench" ] && run quorxml_drawing_bench "$out" drawing.log . --benchmark_min_time="$min_time"
GLIBC_TUNABLES=glibc.malloc.trim_threshold=1000000000 \
  run quorxml_bench "$out/tuned" time.log '^(parse|restore)/(state|wide|deep)/(quorxml|bound|pugixml)$' \
  --benchmark_min_time="$min_time"

# The counts do not depend on the machine's load: they run side by side, one
# per CPU, after the timings, and are listed in a fixed order.
count() {
  local lib=$1 doc=$2 op=$3 file
  file=$(mktemp)
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$file" \
    "$programs/quorxml_count" "$lib" "$doc" "$op" >/dev/null 2>&1
  echo "$lib $doc $op $(awk '/^(summary|totals):/ {print $2; exit}' "$file")" >"$out/counts/$lib.$doc.$op"
  rm -f "$file"
}
if [ "$counts" = 1 ] && [ -x "$programs/quorxml_count" ]; then
  rm -rf "$out/counts" && mkdir -p "$out/counts"
  counted=()
  for doc in state wide deep fixed numeric saved; do
    for lib in quorxml bound pugixml floor; do
      for op in parse restore write; do
        [ "$lib" = floor ] && [ "$op" = write ] && continue
        counted+=("$lib.$doc.$op")
      done
    done
  done
  for one in "${counted[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n; done
    IFS=. read -r lib doc op <<<"$one"
    count "$lib" "$doc" "$op" &
  done
  wait
  for one in "${counted[@]}"; do cat "$out/counts/$one"; done >"$out/counts.txt"
fi
python3 bench/table.py "$out"
