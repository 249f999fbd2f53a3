#!/usr/bin/env bash
# Builds and passes every test: the native suite (GCC), the same suite
# built with clang under AddressSanitizer and UndefinedBehaviorSanitizer, so
# that a second compiler keeps the code honest, the native suite built
# 32-bit (the layout of the first Windows builds) under both sanitizers with
# GCC, the threads test under
# ThreadSanitizer, a minute of fuzzing of the reader and twenty seconds of
# quorxml::Load, the 32-bit and 64-bit Windows suites under Wine, and the release
# archives built and used from scratch folders. Every build treats compiler
# warnings as errors. Installs what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

quorxml_need "${QUORXML_NATIVE_PACKAGES[@]}" "${QUORXML_NATIVE32_PACKAGES[@]}" "${QUORXML_FUZZ_PACKAGES[@]}" \
  "${QUORXML_TOOL_PACKAGES[@]}"
quorxml_locale "${QUORXML_LOCALES[@]}"
jobs=$(quorxml_jobs)
# The Windows and packaging scripts pass it on to their builds.
export QUORXML_WARNINGS_AS_ERRORS=ON
werror=-DQUORXML_WARNINGS_AS_ERRORS=ON

# Each step says how long the command has run, so a slow step shows in CI's log.
step() { printf '\n=== %s (at %dm%02ds)\n' "$*" $((SECONDS / 60)) $((SECONDS % 60)); }

step "native build and tests"
cmake --preset default "$werror"
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

step "the library's ABI against abi/, and the include rules of CONTRIBUTING.md"
bash scripts/abi.sh build/default
bash scripts/include-rules.sh

step "sanitizer build and tests (clang)"
cmake --preset asan "$werror"
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

step "threads in one tree, and the chunks trees keep, under ThreadSanitizer"
cmake --preset tsan "$werror"
cmake --build --preset tsan -j "$jobs" --target quorxml_threads_test quorxml_pool_test
ctest --preset tsan -j "$jobs" -R '^(Threads|ThreadRules|KeptChunks)\.'

step "fuzzing the reader for ${QUORXML_FUZZ_SECONDS:=60} seconds, Load and recover for a third of that each, the 32-bit sanitizer build beside them"
cmake --preset fuzz "$werror"
cmake --build --preset fuzz -j "$jobs"
# The fuzzer keeps one core busy for its minute: the 32-bit build compiles
# meanwhile, into a log of its own that a failure shows, and its tests run
# after.
mkdir -p build/asan32
(cmake --preset asan32 "$werror" && cmake --build --preset asan32 -j "$jobs") >build/asan32/build.log 2>&1 &
build32=$!
# fuzz NAME TARGET SECONDS SEEDS: runs one libFuzzer target for SECONDS.
# New inputs go to a scratch folder; the kept seeds stay as they are. Its
# progress lines go to a log; a failure shows the end of it.
fuzz() {
  local name=$1 target=$2 seconds=$3 seeds=$4
  local work=build/fuzz/${target}_corpus log=build/fuzz/${target}.log
  rm -rf "$work" && mkdir -p "$work"
  if ! "build/fuzz/fuzz/$target" -max_total_time="$seconds" -max_len=4096 \
       -print_final_stats=1 -artifact_prefix=build/fuzz/ "$work" "$seeds" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "the $name fuzzer found a failing input (build/fuzz/crash-*)" >&2
    wait "$build32" || true
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$log" || true
}
fuzz reader reader_fuzzer "$QUORXML_FUZZ_SECONDS" fuzz/corpus
# quorxml::Load's round trips, for a third of the reader's time.
fuzz Load describe_fuzzer $(( (QUORXML_FUZZ_SECONDS + 2) / 3 )) fuzz/describe_corpus
# recover's salvage, for a third of the reader's time: its output always
# passes the strict reading, and a sound text comes out unchanged.
fuzz recover recover_fuzzer $(( (QUORXML_FUZZ_SECONDS + 2) / 3 )) fuzz/corpus

step "32-bit build and tests under AddressSanitizer and UndefinedBehaviorSanitizer"
if ! wait "$build32"; then
  tail -n 60 build/asan32/build.log
  echo "the 32-bit sanitizer build failed (build/asan32/build.log)" >&2
  exit 1
fi
tail -n 1 build/asan32/build.log
ctest --preset asan32 -j "$jobs"

step "Windows builds (32-bit and 64-bit) and tests under Wine"
bash scripts/test-windows.sh

step "release archives, each used from a scratch folder"
bash scripts/package.sh

step "all tests passed"
