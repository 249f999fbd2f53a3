#!/usr/bin/env bash
# Builds the release archives and the Debian packages into build/packages
# and checks each one:
#
#   quorxml-VERSION-Linux.tar.gz    + -symbols.tar.gz   (preset default)
#   quorxml-VERSION-win32.zip       + -symbols.zip      (preset windows)
#   quorxml-VERSION-win64.zip       + -symbols.zip      (preset windows64)
#   libquorxml2, libquorxml-dev, quorxml (+ -dbgsym)    (debian/, with default)
#
#   bash scripts/package.sh [PRESET...]     default: default windows windows64
#
# Each preset's build tree (Release) is configured and built as its preset
# says (an existing one is brought up to date); scripts/pack-release.sh packs
# its install tree, stripped, with the debug information in the symbols
# archive. The Debian packages are built by dpkg-buildpackage from a copy of
# the sources. One archive is then built a second time from another copy of
# the sources in a scratch folder and must come out with the same sha256
# (QUORXML_REPRODUCE names the preset: default, the cheapest, unless set;
# "none" skips it). Finally tests/packages/check.sh uses each archive and
# package as a user would.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/deps.sh
source "$root/scripts/deps.sh"
cd "$root"

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(default windows windows64)
for preset in "${presets[@]}"; do
  case "$preset" in
    default) quorxml_need "${QUORXML_NATIVE_PACKAGES[@]}" "${QUORXML_TOOL_PACKAGES[@]}" \
               "${QUORXML_PACKAGING_PACKAGES[@]}" "${QUORXML_DEBIAN_PACKAGES[@]}" ;;
    windows) quorxml_need cmake ninja-build "${QUORXML_WINDOWS_PACKAGES[@]}" \
               "${QUORXML_PACKAGING_PACKAGES[@]}" ;;
    windows64) quorxml_need cmake ninja-build "${QUORXML_WINDOWS_PACKAGES[@]}" \
                 "${QUORXML_WINDOWS64_PACKAGES[@]}" "${QUORXML_PACKAGING_PACKAGES[@]}" ;;
    *) echo "unknown preset $preset" >&2; exit 2 ;;
  esac
done
# The test command builds with warnings as errors (QUORXML_WARNINGS_AS_ERRORS=ON).
werror=()
[ -z "${QUORXML_WARNINGS_AS_ERRORS:-}" ] || werror=(-DQUORXML_WARNINGS_AS_ERRORS="$QUORXML_WARNINGS_AS_ERRORS")
jobs=$(quorxml_jobs)
version=$(sed -n 's/^#define QUORXML_VERSION_STRING "\(.*\)"/\1/p' include/quorxml/version.h)
# Every archive of this checkout carries the time of its last commit.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
packages=$root/build/packages
scratch=$packages/scratch

system_of() {
  case "$1" in
    default) echo Linux ;;
    windows) echo win32 ;;
    windows64) echo win64 ;;
  esac
}

# copy_sources DEST: the files of this checkout that git knows (as they are
# in the working tree, changes included), without build trees.
copy_sources() {
  rm -rf "$1" && mkdir -p "$1"
  git ls-files -z --cached --others --exclude-standard |
    tar --null -T - -cf - | tar -xf - -C "$1"
}

mkdir -p "$packages" "$scratch"
for preset in "${presets[@]}"; do
  printf '\n=== %s: build and pack\n' "$preset"
  cmake --preset "$preset" "${werror[@]}" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  bash scripts/pack-release.sh "build/$preset" "$(system_of "$preset")" "$packages"
done

if [[ " ${presets[*]} " == *" default "* ]]; then
  printf '\n=== Debian packages\n'
  # dpkg-buildpackage writes the packages beside the source folder.
  debian=$scratch/debian
  rm -rf "$debian" "$packages"/*.deb "$packages"/*.changes "$packages"/*.buildinfo
  copy_sources "$debian/quorxml-$version"
  if ! (cd "$debian/quorxml-$version" &&
        DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -b -uc -us) >"$debian/build.log" 2>&1; then
    tail -n 60 "$debian/build.log"
    echo "FAILED: dpkg-buildpackage (all of it in $debian/build.log)" >&2
    exit 1
  fi
  cp "$debian"/*.deb "$debian"/*.changes "$debian"/*.buildinfo "$packages/"
  (cd "$packages" && ls -1 *.deb)
fi

reproduce=${QUORXML_REPRODUCE:-default}
if [ "$reproduce" != none ] && [[ " ${presets[*]} " == *" $reproduce "* ]]; then
  system=$(system_of "$reproduce")
  printf '\n=== the %s archives again, from a copy of the sources in another folder\n' "$system"
  again=$scratch/reproduce
  copy_sources "$again/quorxml"
  (cd "$again/quorxml" &&
   cmake --preset "$reproduce" "${werror[@]}" -DQUORXML_BUILD_TESTS=OFF -DQUORXML_BUILD_EXAMPLES=OFF \
     >"$again/build.log" 2>&1 &&
   cmake --build --preset "$reproduce" -j "$jobs" >>"$again/build.log" 2>&1 &&
   bash scripts/pack-release.sh "build/$reproduce" "$system" "$again/packages" >>"$again/build.log" 2>&1) ||
    { tail -n 40 "$again/build.log"; echo "FAILED: the second build of the $system archives" >&2; exit 1; }
  for archive in "quorxml-$version-$system" "quorxml-$version-$system-symbols"; do
    for file in "$packages/$archive".*.sha256; do
      again_sum=$again/packages/$(basename "$file")
      if ! cmp -s "$file" "$again_sum"; then
        echo "FAILED: $(basename "${file%.sha256}") differs between the two builds:" >&2
        cat "$file" "$again_sum" >&2
        exit 1
      fi
      echo "same bytes twice: $(cat "$file")"
    done
  done
fi

for preset in "${presets[@]}"; do
  printf '\n=== %s: the archives in use\n' "$preset"
  bash tests/packages/check.sh "$preset"
done
echo "archives and packages in build/packages:"
for file in "$packages"/*.zip "$packages"/*.tar.gz "$packages"/*.deb; do
  [ ! -e "$file" ] || echo "$(stat -c %s "$file") $(basename "$file")"
done
