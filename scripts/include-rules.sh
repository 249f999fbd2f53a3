#!/usr/bin/env bash
# Holds the sources to the "may include" column of CONTRIBUTING.md's layout
# table: every quoted #include of a tracked source file must name a file of
# a folder its own folder may use. Angle-bracket includes (the standard
# library, the platform, GoogleTest, CLI11, the bench peers) are not ours.
#
#   bash scripts/include-rules.sh
#
# A quoted name is looked up as the compilers find it: beside the including
# file, from the source root, from include/, grel/include/, tests/ and bench/ (the folders
# the build puts on the include path); QuorXML.h is widl's header, made in
# the build tree ("generated" below).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# folder (the longest that holds the file decides) and what it may include,
# as path prefixes or whole paths.
rules=(
  "core/|core/"
  "include/quorxml/|include/quorxml/"
  "classlib/|core/ include/quorxml/ classlib/"
  "grel/|grel/"
  "com/tests/|com/tests/ generated tests/name_cases.h tests/reader_cases.h tests/strict_cases.h include/quorxml/version.h"
  "com/|core/ grel/ com/ generated"
  "tools/tests/|tools/ tests/ include/quorxml/"
  "tools/|include/quorxml/ tools/ core/reader.h core/failure.h classlib/element_access.h"
  "tests/packages/|tests/packages/ generated include/quorxml/"
  "tests/|tests/ core/ classlib/ include/quorxml/"
  "bench/bound/|bench/ core/reader.h core/writer.h core/failure.h"
  "bench/com/|bench/ generated"
  "bench/|bench/ include/quorxml/"
  "fuzz/|fuzz/ include/quorxml/ tools/"
  "examples/|examples/ include/quorxml/"
)

# Normalises a/b/../c to a/c.
normalise() {
  local IFS=/ part
  local -a out=()
  for part in $1; do
    case "$part" in
      ''|.) ;;
      ..) [ ${#out[@]} -gt 0 ] && unset 'out[${#out[@]}-1]' ;;
      *) out+=("$part") ;;
    esac
  done
  (IFS=/; printf '%s' "${out[*]}")
}

failures=0
while IFS= read -r file; do
  folder= allowed=
  for rule in "${rules[@]}"; do
    prefix=${rule%%|*}
    if [[ "$file" == "$prefix"* ]] && [ ${#prefix} -gt ${#folder} ]; then
      folder=$prefix allowed=${rule#*|}
    fi
  done
  [ -n "$folder" ] || continue
  while IFS= read -r name; do
    target=
    if [ "$name" = QuorXML.h ]; then
      target=generated
    else
      for candidate in "$(dirname "$file")/$name" "$name" "include/$name" "grel/include/$name" "tests/$name" "bench/$name"; do
        if [ -f "$candidate" ]; then
          target=$(normalise "$candidate")
          break
        fi
      done
    fi
    if [ -z "$target" ]; then
      echo "$file: includes \"$name\", which is no file of the sources" >&2
      failures=$((failures + 1))
      continue
    fi
    ok=0
    for allow in $allowed; do
      if [[ "$allow" == */ && "$target" == "$allow"* ]] || [ "$target" = "$allow" ]; then
        ok=1
        break
      fi
    done
    if [ "$ok" = 0 ]; then
      echo "$file: includes \"$name\" ($target), which $folder may not (CONTRIBUTING.md, Layout)" >&2
      failures=$((failures + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files -- '*.h' '*.cc' '*.c' '*.cpp' '*.hpp')

if [ "$failures" -gt 0 ]; then
  echo "include-rules.sh: $failures include(s) against the layout table" >&2
  exit 1
fi
echo "include-rules.sh: every include keeps to the layout table"
