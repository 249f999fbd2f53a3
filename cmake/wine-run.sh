#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGS...]
#
# Runs a cross-built Windows program under Wine in the Wine prefix PREFIX,
# creating the prefix on first use. CMake uses it as the emulator of the
# windows build, so ctest and GoogleTest discovery come through here.
set -eu

if [ $# -lt 2 ]; then
  echo "usage: $0 PREFIX PROGRAM [ARGS...]" >&2
  exit 2
fi
prefix=$1
shift

export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# Without these Wine offers to download Mono and Gecko in a dialog.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH="${WINEARCH:-win32}"

# Programs linked against the shared MinGW run-time find its DLLs here.
cxx=i686-w64-mingw32-g++-posix
winepath=""
for dll in libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll; do
  found=$("$cxx" -print-file-name="$dll" 2>/dev/null || true)
  case "$found" in
    /*) dir=$(dirname "$(readlink -f "$found")") ;;
    *) continue ;;  # not found: the compiler echoes the bare name
  esac
  windir="Z:$(printf '%s' "$dir" | tr / '\\')"
  case ";$winepath;" in
    *";$windir;"*) ;;
    *) winepath="${winepath:+$winepath;}$windir" ;;
  esac
done
export WINEPATH="${winepath}${WINEPATH:+;$WINEPATH}"

# A program that finds no server running starts one, and the first program of
# a new server also starts Wine's session processes (services, explorer).
# All of them inherit the program's streams and keep them open for a few
# seconds after it ends; ctest waits for the pipe to close, so every test
# would pay for it. So the server and the session are started here first,
# with their streams detached. If a server already runs for this prefix (a
# persistent one, or a previous program's) wineserver exits with status 2.
# Descriptor 9 is the prefix lock and must not stay open in those processes.
ready="$prefix/.quorxml-prefix-ready"
mkdir -p "$prefix"
(
  # Parallel test jobs may all arrive here at once: one creates the prefix
  # and starts the session, the others wait for it and then find it running.
  flock 9
  started=no
  if wineserver </dev/null >/dev/null 2>&1 9>&-; then started=yes; fi
  if [ ! -e "$ready" ]; then
    wine wineboot --init </dev/null >/dev/null 2>&1 9>&-
    touch "$ready"
  elif [ "$started" = yes ]; then
    wine wineboot </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>"$prefix.lock"

exec wine "$@"
