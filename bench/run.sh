#!/usr/bin/env bash
# Builds the benchmarks, runs them and prints the Markdown table.
#
#   bench/run.sh                                     the whole run, about 10 minutes
#   QUORXML_BENCH_FILTER='^parse/state/' bench/run.sh        a subset (extended regex)
#
# Every benchmark runs in a process of its own. QuorXML makes millions of
# small allocations, and where glibc puts them depends on what the process
# allocated and freed before: after other benchmarks, the same parse may run
# at half speed with the same instructions, while the peers, which allocate
# in large pools, hardly notice. A fresh process gives each measurement the
# same start.
#
# The JSON results go to build/bench/results (QUORXML_BENCH_OUT), one file per
# benchmark, the console output to time.log and memory.log there.
# QUORXML_BENCH_MIN_TIME (seconds, default 0.5) trades time for steadier
# figures. The run is long: start it in the background
# (nohup bench/run.sh > table.md &) and poll.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/deps.sh
source scripts/deps.sh
quorxml_need "${QUORXML_NATIVE_PACKAGES[@]}" "${QUORXML_BENCH_PACKAGES[@]}"

out=${QUORXML_BENCH_OUT:-build/bench/results}
min_time=${QUORXML_BENCH_MIN_TIME:-0.5}
filter=${QUORXML_BENCH_FILTER:-.}
programs=build/bench/bench

# Only the library and the benchmarks: the tools and examples play no part.
cmake --preset bench -DQUORXML_BUILD_TOOLS=OFF -DQUORXML_BUILD_EXAMPLES=OFF >/dev/null
cmake --build --preset bench --target quorxml_bench quorxml_memory >/dev/null

mkdir -p "$out"
rm -f "$out"/*.json "$out"/*.log

# run PROGRAM LOG [OPTION...]: each of the program's benchmarks on its own.
run() {
  local program=$1 log=$2
  shift 2
  local name
  for name in $("$programs/$program" --benchmark_list_tests | cut -d/ -f1-3 | grep -E -- "$filter" || true); do
    "$programs/$program" --benchmark_filter="^$name/" "$@" \
      --benchmark_out="$out/${name//\//_}.json" --benchmark_out_format=json >>"$out/$log" 2>&1
  done
}

run quorxml_memory memory.log
run quorxml_bench time.log --benchmark_min_time="$min_time"
python3 bench/table.py "$out"
