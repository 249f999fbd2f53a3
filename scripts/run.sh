#!/usr/bin/env bash
# The main job: builds the class library and the example, then saves an
# object, prints its text, restores it and prints what it read back.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
quorxml_need "${QUORXML_NATIVE_PACKAGES[@]}"
cmake --preset default >/dev/null
cmake --build --preset default -j "$(quorxml_jobs)" --target save_restore >/dev/null
build/default/examples/save_restore
