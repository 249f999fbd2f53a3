#!/usr/bin/env bash
# Builds the 32-bit Windows deliverables with MinGW-w64 and runs their test
# suites under Wine, in the build tree's own Wine prefix. Installs the cross
# toolchain and Wine first when they are missing. Exits with ctest's status.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/deps.sh
source "$root/scripts/deps.sh"

quorxml_need cmake ninja-build "${QUORXML_WINDOWS_PACKAGES[@]}"
jobs=$(quorxml_jobs)
cd "$root"

cmake --preset windows

prefix="$root/build/windows/wineprefix"
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32

stop_wineserver() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
}
trap stop_wineserver EXIT

# A server left over from an interrupted run would keep this one from
# starting.
stop_wineserver
# Every run starts from a fresh prefix, so that nothing registered by an
# earlier run (or left behind by a failed one) decides this one.
rm -rf "$prefix" "$prefix.lock"
# The prefix is created under a server of its own, which is
# then left to exit: a prefix created under a persistent server makes every
# later program wait seconds for a session that never settles.
if [ ! -e "$prefix/.quorxml-prefix-ready" ]; then
  "$root/cmake/wine-run.sh" "$prefix" wineboot </dev/null >/dev/null 2>&1
  wineserver -w </dev/null >/dev/null 2>&1 || true
fi
# Then one server for the whole run: otherwise every test program starts its
# own, which lingers after the program and costs each test seconds. Its
# streams are detached, or ctest would wait for it to exit; Wine's services
# are brought up before any test runs, detached too.
wineserver -p 600 </dev/null >/dev/null 2>&1
"$root/cmake/wine-run.sh" "$prefix" wineboot </dev/null >/dev/null 2>&1

cmake --build --preset windows -j "$jobs"

# The build may have outlasted the server's persistence on a slow machine;
# programs that all arrive at a server without a session wait on each other
# to start it, and one of them can hang. Bring it up again before the tests.
wineserver -p 600 </dev/null >/dev/null 2>&1 || true
"$root/cmake/wine-run.sh" "$prefix" wineboot </dev/null >/dev/null 2>&1

# A program whose secondary thread crashes can hang in Wine's exit path
# instead of ending; the timeout turns that into a failure of that test
# rather than a stalled run. No test comes near it otherwise.
status=0
ctest --preset windows -j "$jobs" --timeout 300 || status=$?
exit "$status"
