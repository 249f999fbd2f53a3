#!/usr/bin/env bash
# Holds the class library's ABI to the record kept in abi/:
#
#   bash scripts/abi.sh [BUILD_DIR...]            compare (the test command)
#   bash scripts/abi.sh --update [BUILD_DIR...]   write the records anew
#
# BUILD_DIR defaults to build/default, and to the Windows build trees
# (build/windows, build/windows64) where they exist. For the Linux build the
# record is what abidw reads from libquorxml.so's debug information
# (abi/libquorxml.so.N.abi, N its soname's number); abidiff compares the
# built library with it: an incompatible change fails, additions are
# reported and pass. For a Windows build it is the DLLs' export lists
# (abi/<dll>-<arch>.exports, headed by the ABI version): a name gone fails,
# a new one is reported.
#
# An incompatible change passes only with a new ABI version
# (QUORXML_ABI_VERSION in classlib/CMakeLists.txt, which is the soname and
# the release number's major): the commit that moves it writes the new
# records with --update, which removes those of the old soname. --update
# refuses to write over a record of the same ABI version that the build
# breaks.
#
# After merging branches that add to the library, one command builds the
# three libraries and writes all records:
#
#   bash scripts/abi.sh --update
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

update=0
if [ "${1:-}" = --update ]; then
  update=1
  shift
fi
dirs=("$@")
if [ ${#dirs[@]} -eq 0 ]; then
  if [ "$update" = 1 ]; then
    # source scripts/deps.sh for the job count only when it is there to ask.
    jobs=${QUORXML_JOBS:-2}
    for preset in default windows windows64; do
      cmake --preset "$preset" >/dev/null
      if [ "$preset" = default ]; then
        cmake --build --preset "$preset" -j "$jobs" --target quorxml
      else
        cmake --build --preset "$preset" -j "$jobs" --target quorxml QuorXML
      fi
      dirs+=("build/$preset")
    done
  else
    dirs=(build/default)
    for d in build/windows build/windows64; do
      [ -f "$d/CMakeCache.txt" ] && dirs+=("$d")
    done
  fi
fi

abi_version=$(sed -n 's/^set(QUORXML_ABI_VERSION \([0-9]*\))$/\1/p' classlib/CMakeLists.txt)
[ -n "$abi_version" ] || { echo "abi.sh: no QUORXML_ABI_VERSION in classlib/CMakeLists.txt" >&2; exit 1; }
mkdir -p abi
status=0

# No locations and no folders: the record changes only with the ABI. (The
# binaries name their headers under QUORXML_SOURCE_PREFIX, so abidw's
# --headers-dir would find none of them public.)
abidw_flags=(--no-corpus-path --no-comp-dir-path --no-show-locs --type-id-style hash)

check_elf() {
  local dir=$1 lib soname record out rc
  lib=$(find "$dir" -path "$dir/lib*" -name 'libquorxml.so.*.*.*' -type f | head -n 1)
  [ -n "$lib" ] || { echo "abi.sh: no libquorxml.so.* in $dir/lib*" >&2; return 1; }
  soname=$(readelf -d "$lib" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
  if [ "$soname" != "libquorxml.so.$abi_version" ]; then
    echo "abi.sh: $lib has soname $soname, not libquorxml.so.$abi_version" >&2
    return 1
  fi
  record=abi/$soname.abi
  if [ "$update" = 1 ]; then
    if [ -f "$record" ]; then
      set +e
      out=$(abidiff "$record" "$lib")
      rc=$?
      set -e
      if [ $((rc & 8)) -ne 0 ]; then
        printf '%s\n' "$out"
        echo "abi.sh: $lib breaks the ABI of $soname: move QUORXML_ABI_VERSION first; $record is kept" >&2
        return 1
      fi
    fi
    abidw "${abidw_flags[@]}" --out-file "$record" "$lib"
    # Records of an older soname describe a library no longer built.
    find abi -name 'libquorxml.so.*.abi' ! -name "$soname.abi" -delete
    echo "abi.sh: wrote $record"
    return 0
  fi
  if [ ! -f "$record" ]; then
    echo "abi.sh: no record of $soname in abi/: a new soname writes its record in the same commit" \
         "(bash scripts/abi.sh --update)" >&2
    return 1
  fi
  set +e
  out=$(abidiff "$record" "$lib")
  rc=$?
  set -e
  if [ $((rc & 8)) -ne 0 ]; then
    printf '%s\n' "$out"
    echo "abi.sh: FAILED: $lib is incompatible with $record; a change that breaks the ABI moves" \
         "QUORXML_ABI_VERSION (classlib/CMakeLists.txt) and the release's major" >&2
    return 1
  elif [ $((rc & 3)) -ne 0 ]; then
    printf '%s\n' "$out"
    echo "abi.sh: abidiff failed ($rc) on $record and $lib" >&2
    return 1
  elif [ $((rc & 4)) -ne 0 ]; then
    printf '%s\n' "$out"
    echo "abi.sh: $lib adds to $soname compatibly; bash scripts/abi.sh --update records it"
  else
    echo "abi.sh: $lib has the ABI of $record"
  fi
}

# The names a DLL exports, one a line, sorted.
exports_of() {
  local objdump=$1 dll=$2
  "$objdump" -p "$dll" | awk '
    /^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
    table && /^\t\[ *[0-9]+\]/ { print $NF; next }
    table && !/^\t/ { table = 0 }' | LC_ALL=C sort
}

check_pe() {
  local dir=$1 arch objdump dll name record
  case "$(x86_64-w64-mingw32-objdump -f "$dir/bin/libquorxml.dll")" in
    *pei-x86-64*) arch=win64 objdump=x86_64-w64-mingw32-objdump ;;
    *) arch=win32 objdump=i686-w64-mingw32-objdump ;;
  esac
  for name in libquorxml.dll QuorXML.dll; do
    dll=$dir/bin/$name
    [ -f "$dll" ] || { echo "abi.sh: no $dll" >&2; return 1; }
    record=abi/${name%.dll}-$arch.exports
    local now
    now=$(exports_of "$objdump" "$dll")
    [ -n "$now" ] || { echo "abi.sh: $dll exports nothing that $objdump lists" >&2; return 1; }
    if [ "$update" = 1 ]; then
      if [ -f "$record" ] && [ "$(head -n 1 "$record")" = "# ABI $abi_version" ]; then
        local gone
        gone=$(comm -23 <(tail -n +2 "$record") <(printf '%s\n' "$now"))
        if [ -n "$gone" ]; then
          printf '%s\n' "$gone"
          echo "abi.sh: $dll no longer exports the names above: move QUORXML_ABI_VERSION first; $record is kept" >&2
          return 1
        fi
      fi
      { echo "# ABI $abi_version"; printf '%s\n' "$now"; } >"$record"
      echo "abi.sh: wrote $record"
      continue
    fi
    if [ ! -f "$record" ]; then
      echo "abi.sh: no $record (bash scripts/abi.sh --update)" >&2
      return 1
    fi
    if [ "$(head -n 1 "$record")" != "# ABI $abi_version" ]; then
      echo "abi.sh: $record is of another ABI ($(head -n 1 "$record")); the commit that moves" \
           "QUORXML_ABI_VERSION writes it anew (bash scripts/abi.sh --update)" >&2
      return 1
    fi
    local gone added
    gone=$(comm -23 <(tail -n +2 "$record") <(printf '%s\n' "$now"))
    added=$(comm -13 <(tail -n +2 "$record") <(printf '%s\n' "$now"))
    if [ -n "$gone" ]; then
      printf '  gone: %s\n' $gone
      echo "abi.sh: FAILED: $dll no longer exports what $record lists" >&2
      return 1
    fi
    if [ -n "$added" ]; then
      printf '  added: %s\n' $added
      echo "abi.sh: $dll adds to $record compatibly; bash scripts/abi.sh --update records it"
    else
      echo "abi.sh: $dll exports what $record lists"
    fi
  done
}

for dir in "${dirs[@]}"; do
  if [ -f "$dir/bin/libquorxml.dll" ]; then
    check_pe "$dir" || status=1
  else
    check_elf "$dir" || status=1
  fi
done
exit "$status"
