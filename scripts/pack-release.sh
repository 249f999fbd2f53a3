#!/usr/bin/env bash
# scripts/pack-release.sh BUILD_DIR SYSTEM OUT_DIR
#
# Packs the install tree of one Release build (SYSTEM: Linux, win32, win64)
# into two archives in OUT_DIR, each with a .sha256 beside it:
#
#   quorxml-VERSION-SYSTEM.tar.gz (Linux) or .zip (Windows)
#       the install tree with every binary stripped: the programs, the
#       DLLs and shared library, the MinGW run-time DLLs; static libraries
#       lose their debug sections;
#   quorxml-VERSION-SYSTEM-symbols.tar.gz or .zip
#       for each binary BIN of the first, BIN.debug at the same place: its
#       debug information, which the stripped BIN names in its
#       .gnu_debuglink section. Unpacked over the first, it puts each
#       debug file beside its binary, where gdb looks for it.
#
# The bytes depend on the sources alone: every entry has the time
# SOURCE_DATE_EPOCH (default: the time of the checkout's last commit),
# owner and group 0, permissions 0644 or 0755, and the entries are sorted
# by name. The builds themselves keep build folders and link times out of
# the binaries (cmake/Release.cmake).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -eq 3 ] || { echo "usage: $0 BUILD_DIR SYSTEM OUT_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
system=$2
mkdir -p "$3"
out=$(cd "$3" && pwd)

fail() { echo "pack-release: $*" >&2; exit 1; }
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

[ "$(cache CMAKE_BUILD_TYPE)" = Release ] ||
  fail "$build is a $(cache CMAKE_BUILD_TYPE) build; the archives come from Release builds"
version=$(cache CMAKE_PROJECT_VERSION)
objcopy=$(cache CMAKE_OBJCOPY)
strip=$(cache CMAKE_STRIP)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct) ||
    fail "not a git checkout: set SOURCE_DATE_EPOCH"
fi
export SOURCE_DATE_EPOCH
case "$system" in
  Linux) ext=tar.gz ;;
  win32 | win64) ext=zip ;;
  *) fail "unknown system $system" ;;
esac

name=quorxml-$version-$system
stage=$out/stage/$system
files=$stage/files
symbols=$stage/symbols
rm -rf "$stage"
mkdir -p "$files" "$symbols"
cmake --install "$build" --prefix "$files/$name" >"$stage/install.log"

# is_binary FILE: an ELF or PE object that is loaded or run.
is_binary() {
  case "$1" in
    *.dll | *.exe) return 0 ;;
  esac
  [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]
}

# Sorted, so that the debug links are added in the same order each time.
find "$files/$name" -type f | LC_ALL=C sort >"$stage/files.txt"
while IFS= read -r file; do
  relative=${file#"$files/"}
  if is_binary "$file"; then
    debug=$symbols/$relative.debug
    mkdir -p "$(dirname "$debug")"
    "$objcopy" --only-keep-debug "$file" "$debug"
    chmod 0644 "$debug"
    "$strip" --strip-unneeded "$file"
    "$objcopy" --add-gnu-debuglink="$debug" "$file"
  elif [ "${file%.a}" != "$file" ]; then
    "$strip" --enable-deterministic-archives --strip-debug "$file"
  fi
done <"$stage/files.txt"
[ -n "$(find "$symbols" -type f)" ] || fail "no binaries in the install tree of $build"

# archive PARENT OUTPUT: PARENT/$name with every entry normalised.
archive() {
  local parent=$1 output=$2
  chmod -R u+rwX,go+rX,go-w "$parent/$name"
  rm -f "$output"
  if [ "$ext" = zip ]; then
    # zip keeps local times: the same instant reads the same in UTC
    # everywhere. -X leaves out the owners and the extended times, -D the
    # directory entries.
    find "$parent/$name" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    (cd "$parent" && find "$name" -type f | LC_ALL=C sort |
       TZ=UTC zip -q -X -D -9 "$output" -@)
  else
    tar -C "$parent" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
        --mtime="@$SOURCE_DATE_EPOCH" -cf - "$name" | gzip -9n >"$output"
  fi
  (cd "$(dirname "$output")" && sha256sum "$(basename "$output")" >"$(basename "$output").sha256")
}
archive "$files" "$out/$name.$ext"
archive "$symbols" "$out/$name-symbols.$ext"
echo "$out/$name.$ext ($(stat -c %s "$out/$name.$ext") bytes)"
echo "$out/$name-symbols.$ext ($(stat -c %s "$out/$name-symbols.$ext") bytes)"
