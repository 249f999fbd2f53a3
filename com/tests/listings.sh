#!/usr/bin/env bash
# The registry listings as an installer uses them, in a fresh Wine prefix of
# their own:
#
#   com/tests/listings.sh RUN PREFIX BITS BIN LISTINGS SCRIPT [BIN32 LISTINGS32]
#
# RUN is the build's wine-run.sh, BITS its architecture, BIN its bin folder
# (QuorXML.dll and its run-time DLLs), LISTINGS the folder of its four
# listings (QuorXML.reg, QuorXML.shared.reg, QuorXML.user.reg,
# QuorXML.user.shared.reg), SCRIPT com/tests/scripts/both.vbs.
#
# For the build itself, machine-wide and per user: its two listings with the
# folder filled in, imported by regedit, add exactly what regsvr32 adds
# (a 64-bit regsvr32 also writes the 32-bit view's interface keys, which
# belong to the 32-bit build's listing), a script then creates both classes
# (machine-wide: Wine does not merge the user's classes into
# HKEY_CLASSES_ROOT), and removing the keys that the two listings name
# leaves nothing of them.
#
# BIN32 and LISTINGS32, given to the 64-bit build, are the 32-bit build's: both
# builds' listings are imported into the one 64-bit prefix, each by the
# regedit of its architecture, as the installers of the two would; the
# shared listings are the same bytes. Removing the 64-bit build's own keys
# leaves the 32-bit build working (its script host creates both classes, the
# 64-bit one finds none); removing the 32-bit build's own keys and the
# shared ones then leaves nothing of either in either view. The same for
# the per-user listings, where Wine keeps one class key for both views (on
# Windows the user's CLSID and Interface keys have a view each): there what
# must outlive the 64-bit build's keys is what the two builds share and the
# 32-bit build's entry of the type library.
set -euo pipefail
[ $# -ge 6 ] || { echo "usage: $0 RUN PREFIX BITS BIN LISTINGS SCRIPT [BIN32 LISTINGS32]" >&2; exit 2; }
run=$1 prefix=$2 bits=$3 bin=$4 listings=$5 script=$6 bin32=${7:-} listings32=${8:-}

fail() { echo "FAILED: $*" >&2; exit 1; }
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
work=$prefix-work
rm -rf "$prefix" "$prefix.lock" "$work"
mkdir -p "$work"

# A fresh prefix under a server of its own, then one server for the whole run
# (see scripts/test-windows.sh).
"$run" "$prefix" wineboot </dev/null >/dev/null 2>&1
WINEPREFIX=$prefix wineserver -w </dev/null >/dev/null 2>&1 || true
WINEPREFIX=$prefix wineserver -p 60 </dev/null >/dev/null 2>&1 || true
"$run" "$prefix" wineboot </dev/null >/dev/null 2>&1
trap 'WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true; rm -rf "$prefix" "$prefix.lock"' EXIT

# on ARCH PROGRAM ARGS...: a system program of the prefix (regedit, regsvr32,
# cscript) of architecture ARCH: in the 64-bit prefix the 32-bit ones are
# the syswow64 copies under the 32-bit loader.
on() {
  local arch=$1 program=$2
  shift 2
  if [ "$arch" = "$bits" ]; then
    "$run" "$prefix" "$program" "$@"
  else
    "$run" "$prefix" --wow64 "C:\\windows\\syswow64\\$program.exe" "$@"
  fi
}

# snapshot FILE: the machine's and the user's classes (the 64-bit export of
# the machine's holds the 32-bit view as Wow6432Node) as sorted lines "KEY"
# and "KEY<TAB>VALUE".
snapshot() {
  local file=$1 root part=0
  : >"$file"
  for root in 'HKEY_LOCAL_MACHINE\Software\Classes' 'HKEY_CURRENT_USER\Software\Classes'; do
    part=$((part + 1))
    # Now and then Wine's regedit stops an export halfway, when another
    # process of the session changes the registry under it: it tries again.
    local attempt
    for attempt in 1 2 3; do
      rm -f "$file.$part.reg"
      if on "$bits" regedit /E "$(winpath "$file.$part.reg")" "$root" </dev/null >/dev/null 2>"$work/regedit.err"; then
        break
      fi
      sleep 1
    done
    # A fresh prefix has no user classes until something writes one.
    if [ ! -s "$file.$part.reg" ]; then
      [ "$part" = 2 ] || fail "regedit /E $root wrote nothing: $(cat "$work/regedit.err")"
      continue
    fi
    iconv -f UTF-16 -t UTF-8 "$file.$part.reg" | tr -d '\r' |
      awk '/^\[/ { key = $0; print key; next } /^$/ || /^Windows Registry/ { next } { print key "\t" $0 }' \
      >>"$file"
  done
  LC_ALL=C sort -o "$file" "$file"
}

# added BEFORE AFTER: the lines of AFTER that BEFORE lacks and that are the
# server's: their key names one of the identifiers the listings name, or a
# ProgID (Wine's script host registers its own type library on first use).
added() {
  LC_ALL=C comm -13 "$1" "$2" | grep -iF -f "$work/ours" || true
}

# filled LISTING FOLDER OUT: LISTING with [QUORXML_DIR] replaced by the
# Windows form of FOLDER, its backslashes doubled as in every .reg string.
filled() {
  local folder
  folder=$(winpath "$2" | sed 's/\\/\\\\\\\\/g')
  tr -d '\r' <"$1" | sed "s/\[QUORXML_DIR\]/$folder/g" | sed 's/$/\r/' >"$3"
}

# removal LISTING OUT: the .reg text that deletes every key LISTING names,
# with what lies below it, as an uninstaller removes them.
removal() {
  { printf 'Windows Registry Editor Version 5.00\n\n'
    tr -d '\r' <"$1" | sed -n 's/^\[\(.*\)\]$/[-\1]\n/p'; } | sed 's/$/\r/' >"$2"
}

# import ARCH FILE: regedit of ARCH imports FILE.
import() {
  on "$1" regedit /S "$(winpath "$2")" </dev/null >/dev/null 2>&1 || fail "regedit /S $(basename "$2") ($1-bit)"
}

works='<Listed by="listing"/> < name="none yet"/>'
missing='CreateObject: 0x1AD'
# expect_script ARCH WHAT: the script host of ARCH prints WHAT.
expect_script() {
  local printed
  printed=$(on "$1" cscript //nologo "$(winpath "$script")" </dev/null 2>"$work/cscript.err" | tr -d '\r')
  [ "$printed" = "${!2}" ] || fail "$step: the $1-bit cscript printed
$printed
instead of
${!2}
$(cat "$work/cscript.err")"
  echo "$step: $1-bit cscript $2"
}

# expect_nothing_added BEFORE AFTER
expect_nothing_added() {
  local left
  left=$(added "$1" "$2")
  [ -z "$left" ] || fail "$step: left behind:
$left"
}

[ -s "$bin/QuorXML.dll" ] || fail "$bin/QuorXML.dll is missing"
for file in QuorXML.reg QuorXML.shared.reg QuorXML.user.reg QuorXML.user.shared.reg; do
  [ -s "$listings/$file" ] || fail "$listings/$file is missing"
done
# The server's identifiers: the GUIDs in the listings' key names, and its
# ProgIDs.
{ cat "$listings"/QuorXML*.reg | tr -d '\r' | grep '^\[' | grep -o '{[0-9A-Fa-f-]*}'
  echo 'QuorXML.Quor'; } | LC_ALL=C sort -u >"$work/ours"
[ "$(wc -l <"$work/ours")" -gt 5 ] || fail "no identifiers in the listings"

# One build: machine-wide (SCOPE "") and per user (SCOPE ".user").
for scope in "" .user; do
  what=machine-wide
  flags=()
  if [ -n "$scope" ]; then what="for the user"; flags=(/n /i:user); fi
  step="regsvr32 $what"
  snapshot "$work/s0"
  on "$bits" regsvr32 /s "${flags[@]}" "$(winpath "$bin/QuorXML.dll")" </dev/null >/dev/null 2>&1 ||
    fail "$step: regsvr32"
  snapshot "$work/s1"
  # The 64-bit registration's interface keys in the 32-bit view are the
  # 32-bit build's to list.
  added "$work/s0" "$work/s1" | grep -v '\\Wow6432Node\\Interface\\' >"$work/registered" || true
  grep -q 'InprocServer32\]	@=' "$work/registered" || fail "$step registered nothing"
  on "$bits" regsvr32 /s /u "${flags[@]}" "$(winpath "$bin/QuorXML.dll")" </dev/null >/dev/null 2>&1 ||
    fail "$step: regsvr32 /u"

  step="the listings $what"
  snapshot "$work/s2"
  filled "$listings/QuorXML$scope.reg" "$bin" "$work/own.reg"
  filled "$listings/QuorXML$scope.shared.reg" "$bin" "$work/shared.reg"
  import "$bits" "$work/own.reg"
  import "$bits" "$work/shared.reg"
  snapshot "$work/s3"
  added "$work/s2" "$work/s3" >"$work/imported"
  diff "$work/registered" "$work/imported" >"$work/differences" ||
    fail "$step: what regsvr32 writes (<) and what the listings hold (>) differ:
$(cat "$work/differences")"
  echo "$step add what regsvr32 writes"
  [ -n "$scope" ] || expect_script "$bits" works
  removal "$listings/QuorXML$scope.reg" "$work/own-removal.reg"
  removal "$listings/QuorXML$scope.shared.reg" "$work/shared-removal.reg"
  import "$bits" "$work/own-removal.reg"
  import "$bits" "$work/shared-removal.reg"
  snapshot "$work/s4"
  expect_nothing_added "$work/s2" "$work/s4"
  echo "$step: removed, nothing of them is left"
done

[ -n "$bin32" ] || exit 0

for file in "$bin32/QuorXML.dll" "$listings32"/QuorXML{,.shared,.user,.user.shared}.reg; do
  [ -s "$file" ] || fail "$file is missing: build both Windows presets first (bash scripts/test-windows.sh does)"
done
for shared in QuorXML.shared.reg QuorXML.user.shared.reg; do
  cmp "$listings/$shared" "$listings32/$shared" || fail "the two builds' $shared differ"
done

# Both builds side by side, each installed from its listings.
for scope in "" .user; do
  what=machine-wide
  [ -z "$scope" ] || what="for the user"
  step="both builds' listings $what"
  snapshot "$work/s5"
  filled "$listings/QuorXML$scope.reg" "$bin" "$work/own64.reg"
  filled "$listings/QuorXML$scope.shared.reg" "$bin" "$work/shared64.reg"
  filled "$listings32/QuorXML$scope.reg" "$bin32" "$work/own32.reg"
  filled "$listings32/QuorXML$scope.shared.reg" "$bin32" "$work/shared32.reg"
  import 64 "$work/own64.reg"
  import 64 "$work/shared64.reg"
  import 32 "$work/own32.reg"
  import 32 "$work/shared32.reg"
  if [ -z "$scope" ]; then
    expect_script 64 works
    expect_script 32 works
  fi

  step="the 64-bit build's own keys removed $what"
  removal "$listings/QuorXML$scope.reg" "$work/own64-removal.reg"
  import 64 "$work/own64-removal.reg"
  if [ -z "$scope" ]; then
    expect_script 32 works
    expect_script 64 missing
  else
    snapshot "$work/s6"
    # What the two share, and the 32-bit build's entry of the type library.
    while IFS= read -r key; do
      grep -qixF "$key" "$work/s6" || fail "$step: $key is gone"
    done < <(cat "$work/shared32.reg" "$work/own32.reg" | tr -d '\r' | grep '^\[' |
             grep -Eiv '\\(CLSID|Interface)\\')
    echo "$step: the shared keys and the 32-bit type-library entry stay"
  fi

  step="the 32-bit build's own and the shared keys removed $what"
  removal "$listings32/QuorXML$scope.reg" "$work/own32-removal.reg"
  removal "$listings32/QuorXML$scope.shared.reg" "$work/shared32-removal.reg"
  import 32 "$work/own32-removal.reg"
  import 32 "$work/shared32-removal.reg"
  snapshot "$work/s7"
  expect_nothing_added "$work/s5" "$work/s7"
  [ -n "$scope" ] || expect_script 32 missing
  echo "$step: nothing of either is left"
done
rm -rf "$work"
