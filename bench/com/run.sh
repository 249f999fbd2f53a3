#!/usr/bin/env bash
# Builds the COM server and the call-cost benchmark for Windows, registers the
# server in a Wine prefix of its own and prints the table.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
quorxml_need "${QUORXML_WINDOWS_PACKAGES[@]}"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(quorxml_jobs)" --target QuorXML quorxml_com_bench >/dev/null
top=$(pwd)
prefix=$top/build/windows/bench-wineprefix
cd build/windows/bin
"$top/build/windows/wine-run.sh" "$prefix" regsvr32 /s QuorXML.dll
"$top/build/windows/wine-run.sh" "$prefix" quorxml_com_bench.exe
WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
