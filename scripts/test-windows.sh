#!/usr/bin/env bash
# Builds the Windows deliverables with MinGW-w64 and runs their test suites
# under Wine: the 32-bit build (preset windows) and the 64-bit one (preset
# windows64), each in its own build tree's fresh Wine prefix. Installs the
# cross toolchains and Wine first when they are missing.
#
#   bash scripts/test-windows.sh [PRESET...]     default: windows windows64
#
# The two builds run side by side, then the two suites: on a small machine
# most of a suite's time is Wine starting programs, which leaves room for
# the other one. The 64-bit suite also registers the 32-bit server beside
# its own, so it runs once both builds are done. Each suite's output goes to
# build/PRESET/test-windows.log and is shown when it ends. Exits non-zero if
# any suite failed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/deps.sh
source "$root/scripts/deps.sh"
cd "$root"

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(windows windows64)

quorxml_need cmake ninja-build "${QUORXML_WINDOWS_PACKAGES[@]}"
quorxml_locale "${QUORXML_LOCALES[@]}"
for preset in "${presets[@]}"; do
  [ "$preset" = windows64 ] && quorxml_need "${QUORXML_WINDOWS64_PACKAGES[@]}"
done
# The builds share the machine's jobs.
# The test command builds with warnings as errors (QUORXML_WARNINGS_AS_ERRORS=ON).
werror=()
[ -z "${QUORXML_WARNINGS_AS_ERRORS:-}" ] || werror=(-DQUORXML_WARNINGS_AS_ERRORS="$QUORXML_WARNINGS_AS_ERRORS")
jobs=$(( $(quorxml_jobs) / ${#presets[@]} ))
[ "$jobs" -ge 1 ] || jobs=1

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# with_prefix PRESET CMD...: runs CMD with the Wine variables of the preset's
# prefix set.
with_prefix() {
  local preset=$1
  shift
  WINEPREFIX="$root/build/$preset/wineprefix" "$@"
}

stop_wineserver() {
  with_prefix "$1" wineserver -k </dev/null >/dev/null 2>&1 || true
  with_prefix "$1" wineserver -w </dev/null >/dev/null 2>&1 || true
}
stop_all() {
  local preset
  for preset in "${presets[@]}"; do stop_wineserver "$preset"; done
}
trap stop_all EXIT

# One server for the whole run of a prefix: otherwise every test program
# starts its own, which lingers after the program and costs each test
# seconds. Its streams are detached, or ctest would wait for it to exit;
# Wine's services are brought up before any test runs, detached too.
start_session() {
  local preset=$1 run="$root/build/$1/wine-run.sh" prefix="$root/build/$1/wineprefix"
  with_prefix "$preset" wineserver -p 600 </dev/null >/dev/null 2>&1 || true
  "$run" "$prefix" wineboot </dev/null >/dev/null 2>&1
}

build() {
  local preset=$1 prefix="$root/build/$1/wineprefix"
  cmake --preset "$preset" "${werror[@]}"
  # A server left over from an interrupted run would keep this one from
  # starting.
  stop_wineserver "$preset"
  # Every run starts from a fresh prefix, so that nothing registered by an
  # earlier run (or left behind by a failed one) decides this one. The
  # prefix is created under a server of its own, which is then left to
  # exit: a prefix created under a persistent server makes every later
  # program wait seconds for a session that never settles.
  # The other prefixes of the tree (the registration-free clients', the
  # side-by-side test's) start afresh too.
  rm -rf "$prefix" "$prefix.lock" "$prefix"-*
  "$root/build/$preset/wine-run.sh" "$prefix" wineboot </dev/null >/dev/null 2>&1
  with_prefix "$preset" wineserver -w </dev/null >/dev/null 2>&1 || true
  cmake --build --preset "$preset" -j "$jobs"
}

run_suite() {
  local preset=$1
  # The build may have outlasted a server's persistence on a slow machine;
  # programs that all arrive at a server without a session wait on each
  # other to start it, and one of them can hang. So the session starts
  # just before the tests.
  start_session "$preset"
  # A program whose secondary thread crashes can hang in Wine's exit path
  # instead of ending; the timeout turns that into a failure of that test
  # rather than a stalled run. No test comes near it otherwise.
  # Now and then, with many programs starting at once, Wine fails a program
  # before its first test runs (a framework test that passes every time on
  # its own was seen to fail in 0.01 s, about once in eight suite runs): a
  # failed test runs once more, and the log keeps the failed attempt. A test
  # that fails twice fails the suite.
  ctest --preset "$preset" -j "$(quorxml_jobs)" --timeout 300 --repeat until-pass:2
}

# in_parallel STEP: runs STEP for every preset at once, each into its log;
# shows the logs in order and fails if any step failed.
in_parallel() {
  local step=$1 preset status=0
  local -a pids=()
  for preset in "${presets[@]}"; do
    mkdir -p "build/$preset"
    "$step" "$preset" >"build/$preset/test-windows.log" 2>&1 &
    pids+=($!)
  done
  local i
  for i in "${!presets[@]}"; do
    if ! wait "${pids[$i]}"; then
      status=1
      echo "--- ${presets[$i]}: $step FAILED" >>"build/${presets[$i]}/test-windows.log"
    fi
    printf '\n--- %s (%s)\n' "${presets[$i]}" "$step"
    cat "build/${presets[$i]}/test-windows.log"
  done
  return "$status"
}

in_parallel build
# The DLLs export what abi/ lists for them, or more.
abi_dirs=()
for preset in "${presets[@]}"; do abi_dirs+=("build/$preset"); done
bash "$root/scripts/abi.sh" "${abi_dirs[@]}"
in_parallel run_suite
