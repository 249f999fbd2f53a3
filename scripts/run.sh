#!/usr/bin/env bash
# The main job: builds the quorxml tool and its manual page (build/default/
# tools/quorxml.1, man -l reads it) and shows the tree of the example
# drawing kept in examples/, one element a line with its attributes.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
quorxml_need "${QUORXML_NATIVE_PACKAGES[@]}" "${QUORXML_TOOL_PACKAGES[@]}"
cmake --preset default -DQUORXML_BUILD_TOOLS=ON >/dev/null
cmake --build --preset default -j "$(quorxml_jobs)" --target quorxml_tool quorxml_manpage >/dev/null
build/default/bin/quorxml show examples/drawing.qxml
