#!/usr/bin/env bash
# Builds the release archives into build/packages and checks each one:
#
#   quorxml-VERSION-Linux.tar.gz, quorxml_VERSION_ARCH.deb   (preset default)
#   quorxml-VERSION-win32.zip                                (preset windows)
#   quorxml-VERSION-win64.zip                                (preset windows64)
#
#   bash scripts/package.sh [PRESET...]     default: default windows windows64
#
# Each build tree is configured and built as its preset says (an existing
# one is brought up to date), packed by cpack from its install tree, and the
# archive is then unpacked into a scratch folder and used from there by
# tests/packages/check.sh: an outside client built against it, the tool run
# from it, and for Windows the COM server used registration-free.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/deps.sh
source "$root/scripts/deps.sh"
cd "$root"

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(default windows windows64)
for preset in "${presets[@]}"; do
  case "$preset" in
    default) quorxml_need "${QUORXML_NATIVE_PACKAGES[@]}" "${QUORXML_TOOL_PACKAGES[@]}" dpkg-dev ;;
    windows) quorxml_need cmake ninja-build "${QUORXML_WINDOWS_PACKAGES[@]}" unzip ;;
    windows64) quorxml_need cmake ninja-build "${QUORXML_WINDOWS_PACKAGES[@]}" \
                 "${QUORXML_WINDOWS64_PACKAGES[@]}" unzip ;;
    *) echo "unknown preset $preset" >&2; exit 2 ;;
  esac
done
# The test command builds with warnings as errors (QUORXML_WARNINGS_AS_ERRORS=ON).
werror=()
[ -z "${QUORXML_WARNINGS_AS_ERRORS:-}" ] || werror=(-DQUORXML_WARNINGS_AS_ERRORS="$QUORXML_WARNINGS_AS_ERRORS")
jobs=$(quorxml_jobs)

mkdir -p build/packages
for preset in "${presets[@]}"; do
  printf '\n=== %s: build and pack\n' "$preset"
  cmake --preset "$preset" "${werror[@]}" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  (cd "build/$preset" && cpack)
done

for preset in "${presets[@]}"; do
  printf '\n=== %s: the archives in use\n' "$preset"
  bash tests/packages/check.sh "$preset"
done
echo "archives in build/packages:"
ls -1 build/packages | grep -E '\.(zip|tar\.gz|deb)$'
