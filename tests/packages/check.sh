#!/usr/bin/env bash
# tests/packages/check.sh PRESET: unpacks the archives that scripts/package.sh
# made from the preset's build into scratch folders under
# build/packages/scratch and uses each as a user would:
#   - every binary is stripped and names its debug file; unpacked over the
#     archive, the symbols archive puts each beside its binary, and gdb then
#     finds functions of the stripped binaries with their source lines;
#   - the outside client (tests/consumer) is built against it through its
#     CMake package (for Windows: cross-built with the project's toolchain
#     file and -DCMAKE_PREFIX_PATH) and run (for Windows: under Wine, with
#     nothing but the archive's bin folder on its path);
#   - Linux: a C++20 client through its quorxml.pc, the tool run from the
#     unpacked bin folder, its manual page;
#   - Linux, the Debian packages: lintian, then dpkg -i into a scratch root
#     (whose package list is the machine's), the client and the C++20 client
#     built against what they installed, the tool run from there, man -l on
#     the installed page;
#   - Windows: a COM client built through the archive's QuorXML::com target
#     runs beside the archive's QuorXML.dll with its sample manifest, in a
#     Wine prefix where nothing is registered, and the tool runs from the
#     unpacked bin folder on a sample, its output and the file it rewrites
#     compared byte for byte.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
preset=$1
version=$(sed -n 's/^#define QUORXML_VERSION_STRING "\(.*\)"/\1/p' include/quorxml/version.h)
packages=$root/build/packages
scratch=$packages/scratch

fail() { echo "FAILED: $*" >&2; exit 1; }

# consume NAME PREFIX [CMAKE ARGS...]: builds and runs tests/consumer/project
# against PREFIX; prints the client's build folder.
build_consumer() {
  local name=$1 prefix=$2
  shift 2
  local build=$scratch/$name-client
  rm -rf "$build"
  cmake -S tests/consumer/project -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_PREFIX_PATH="$prefix" "$@" >"$build.log" 2>&1 || { cat "$build.log"; fail "$name: configure"; }
  cmake --build "$build" >>"$build.log" 2>&1 || { cat "$build.log"; fail "$name: build"; }
}

# check_linux NAME PREFIX [LIBRARY_PATH]: the tool starts without any
# library path unless one is given (installed packages rely on the system's
# folders, which a scratch root is not).
check_linux() {
  local name=$1 prefix=$2 library_path=${3:-}
  build_consumer "$name" "$prefix"
  "$scratch/$name-client/client" || fail "$name: the client"
  # Through pkg-config, as a C++20 client.
  local pc
  pc=$(find "$prefix" -name quorxml.pc -path '*pkgconfig*' | head -n 1)
  [ -n "$pc" ] || fail "$name: no quorxml.pc"
  # shellcheck disable=SC2046
  c++ -std=c++20 tests/consumer/cxx20.cc $(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags --libs quorxml) \
    -Wl,-rpath,"$(dirname "$(dirname "$pc")")" -o "$scratch/$name-cxx20"
  [ "$("$scratch/$name-cxx20")" = 202002 ] || fail "$name: pkg-config lowered the language level"
  local tool=(env -u LD_LIBRARY_PATH "$prefix/bin/quorxml")
  [ -z "$library_path" ] || tool=(env LD_LIBRARY_PATH="$library_path" "$prefix/bin/quorxml")
  "${tool[@]}" --version | grep -qx "quorxml $version" || fail "$name: the tool does not start"
  "${tool[@]}" show examples/drawing.qxml >/dev/null || fail "$name: the tool cannot show the example"
  # The manual page renders without complaint and names every command.
  local page warnings command
  page=$(find "$prefix/share/man/man1" -name 'quorxml.1*' | head -n 1)
  [ -n "$page" ] || fail "$name: no manual page quorxml(1)"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "$name: man -l $page failed"
  [ -z "$warnings" ] || fail "$name: the manual page gave warnings: $warnings"
  for command in check show fmt get set del edit diff to-json from-json; do
    MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^   $command\$" || fail "$name: the manual page lacks $command"
  done
  echo "$name: client, C++20 client, tool and manual page work from the unpacked tree"
}

# check_debian: the packages that debian/ builds. lintian passes them with
# no error and no warning; dpkg -i installs them into a scratch root whose
# package list is a copy of the machine's (so their dependencies are checked
# against what the machine has); the clients are built against the
# installed development package and the installed tool runs.
check_debian() {
  local arch changes target log
  arch=$(dpkg --print-architecture)
  changes=$packages/quorxml_${version}_$arch.changes
  [ -f "$changes" ] || fail "deb: no $changes"
  log=$scratch/lintian.log
  if ! lintian --fail-on error,warning "$changes" >"$log" 2>&1; then
    cat "$log"
    fail "deb: lintian"
  fi
  grep -E '^[EW]: ' "$log" && fail "deb: lintian reported the above"
  target=$scratch/deb-root
  rm -rf "$target"
  mkdir -p "$target/var/lib/dpkg/info" "$target/var/lib/dpkg/updates" "$target/var/lib/dpkg/triggers"
  cp /var/lib/dpkg/status "$target/var/lib/dpkg/status"
  : >"$target/var/lib/dpkg/available"
  local debs=()
  local package
  for package in libquorxml2 libquorxml-dev quorxml libquorxml2-dbgsym quorxml-dbgsym; do
    debs+=("$packages/${package}_${version}_$arch.deb")
  done
  dpkg --root="$target" --log=/dev/null -i "${debs[@]}" >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log"; fail "deb: dpkg -i"; }
  for package in libquorxml2 libquorxml-dev quorxml; do
    [ "$(dpkg-query --admindir="$target/var/lib/dpkg" -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null)" = "ii " ] ||
      fail "deb: $package is not installed in the scratch root"
  done
  local multiarch
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  [ -e "$target/usr/lib/$multiarch/libquorxml.so.2" ] || fail "deb: no libquorxml.so.2 in /usr/lib/$multiarch"
  check_linux deb "$target/usr" "$target/usr/lib/$multiarch"
  # The tool's debug information from quorxml-dbgsym, found by build ID.
  local line
  line=$(gdb -batch -nx -iex "set debug-file-directory $target/usr/lib/debug" -ex 'info line main' \
           "$target/usr/bin/quorxml" 2>&1 | grep '^Line ' || true)
  [[ "$line" == *'of "/usr/src/quorxml-'"$version"/* ]] || fail "deb: gdb does not find the tool's symbols in quorxml-dbgsym"
  echo "deb: lintian-clean; installed by dpkg -i; clients, tool and symbols work from the installed packages"
}

# expect NAME WHAT EXPECTED ACTUAL: fails unless the two texts are equal.
expect() {
  [ "$3" = "$4" ] || fail "$1: $2 gave
$4
instead of
$3"
}

# check_symbols NAME PREFIX SYMBOLS OBJDUMP: every binary under PREFIX is
# stripped and links its debug file; SYMBOLS (the symbols archive) unpacked
# into PREFIX's parent puts each debug file beside its binary, and gdb then
# reads a function of each of the project's own binaries with its line in
# the sources.
check_symbols() {
  local name=$1 prefix=$2 symbols=$3 objdump=$4
  local binaries=() file sections
  mapfile -t binaries < <(cd "$prefix" && find bin lib -type f \( -name '*.dll' -o -name '*.exe' \
                            -o -name '*.so.*' -o \( -path 'bin/*' ! -name '*.*' \) \) | LC_ALL=C sort)
  [ ${#binaries[@]} -gt 0 ] || fail "$name: no binaries"
  for file in "${binaries[@]}"; do
    sections=$("$objdump" -h "$prefix/$file" | awk '{print $2}')
    ! grep -q '^\.debug_' <<<"$sections" || fail "$name: $file is not stripped"
    grep -qx '\.gnu_debuglink' <<<"$sections" || fail "$name: $file names no debug file"
    [ ! -e "$prefix/$file.debug" ] || fail "$name: the archive holds $file.debug"
  done
  case "$symbols" in
    *.zip) unzip -q -o "$symbols" -d "$(dirname "$prefix")" ;;
    *) tar -xzf "$symbols" -C "$(dirname "$prefix")" ;;
  esac
  for file in "${binaries[@]}"; do
    [ -f "$prefix/$file.debug" ] || fail "$name: the symbols archive lacks $file.debug"
  done
  # function binary...: the project's own binaries and one function of each.
  local function binary line
  for function in main:bin/quorxml CQuorXMLFactory::RestoreElement:lib/libquorxml.so.2 \
                  CQuorXMLFactory::RestoreElement:bin/libquorxml.dll DllGetClassObject:bin/QuorXML.dll; do
    binary=${function#*:}
    function=${function%%:*}
    [ -e "$prefix/$binary" ] || [ -e "$prefix/$binary.exe" ] || continue
    [ -e "$prefix/$binary" ] || binary=$binary.exe
    line=$(gdb -batch -nx -ex "info line $function" "$prefix/$binary" 2>&1 | grep '^Line ' | head -n 1)
    [[ "$line" == *'of "/usr/src/quorxml-'"$version"/* ]] ||
      fail "$name: gdb finds no source line of $function in $binary: $(gdb -batch -nx -ex "info line $function" "$prefix/$binary" 2>&1 | tail -n 2)"
  done
  echo "$name: ${#binaries[@]} binaries stripped; gdb reads them through the symbols archive"
}

# check_windows_tool NAME PREFIX RUN WINEPREFIX: the archive's quorxml.exe,
# with only its own folder to find DLLs in, on a sample in a folder of its
# own. Standard output is bytes (no CR LF), and a file rewritten in place
# holds exactly the canonical text, its own line end kept.
check_windows_tool() {
  local name=$1 prefix=$2 run=$3 wineprefix=$4
  local work=$scratch/$name-tool
  rm -rf "$work" && mkdir -p "$work"
  printf '<Doc b="2" a="1"><Item title="x"></Item><A/></Doc>\n' >"$work/sample.qxml"
  tool() { (cd "$work" && WINEPATH= "$run" "$wineprefix" --bare "$prefix/bin/quorxml.exe" "$@"); }

  expect "$name" "quorxml --version" "quorxml $version" "$(tool --version)"
  expect "$name" "quorxml show" 'Doc a="1" b="2"
  A
  Item title="x"' "$(tool show sample.qxml)"
  expect "$name" "quorxml check" "Doc: 3 elements, 3 attributes, depth 2, 50 bytes read" "$(tool check sample.qxml)"
  tool fmt --check sample.qxml >/dev/null 2>&1 && fail "$name: fmt --check took the sample for canonical"
  tool fmt --in-place sample.qxml || fail "$name: quorxml fmt --in-place"
  printf '<Doc a="1" b="2"><A/><Item title="x"/></Doc>\n' >"$work/expected.qxml"
  cmp "$work/expected.qxml" "$work/sample.qxml" || fail "$name: fmt --in-place wrote $(cat "$work/sample.qxml")"
  tool set sample.qxml Item@title 'y z' || fail "$name: quorxml set"
  printf '<Doc a="1" b="2"><A/><Item title="y z"/></Doc>\n' >"$work/expected.qxml"
  cmp "$work/expected.qxml" "$work/sample.qxml" || fail "$name: set wrote $(cat "$work/sample.qxml")"
  expect "$name" "quorxml get" "y z" "$(tool get sample.qxml Item@title)"
  [ "$(ls -A "$work")" = "$(printf 'expected.qxml\nsample.qxml')" ] || fail "$name: the tool left $(ls -A "$work")"
  # A folder is refused, with the Linux build's message and exit code.
  mkdir "$work/folder"
  local refused status=0
  refused=$(tool fmt --in-place folder 2>&1 | tr -d '\r') || status=$?
  expect "$name" "quorxml fmt --in-place folder" \
    "quorxml: cannot rewrite 'folder': it is a directory, not a regular file" "$refused"
  [ "$status" = 1 ] || fail "$name: fmt --in-place folder exited $status"
}

# classes_export RUN WINEPREFIX FILE: HKEY_LOCAL_MACHINE\Software\Classes of
# the prefix (for 64-bit Wine: the 64-bit view, with Wow6432Node), as
# sorted lines "KEY" and "KEY<TAB>VALUE".
classes_export() {
  local run=$1 wineprefix=$2 file=$3
  WINEPATH= "$run" "$wineprefix" --bare regedit /E "Z:$(printf '%s' "$file.reg" | tr / '\\')" \
    'HKEY_LOCAL_MACHINE\Software\Classes' >/dev/null 2>&1
  [ -s "$file.reg" ] || fail "regedit /E wrote nothing"
  iconv -f UTF-16 -t UTF-8 "$file.reg" | tr -d '\r' |
    awk '/^\[/ { key = $0; print key; next } /^$/ || /^Windows Registry/ { next } { print key "\t" $0 }' |
    LC_ALL=C sort >"$file"
}

# check_registry_listing NAME PREFIX RUN WINEPREFIX BITS: the archive's two
# listings QuorXML.reg and QuorXML.shared.reg with the archive's bin folder
# filled in, imported by regedit into WINEPREFIX (where nothing is
# registered), add exactly what regsvr32 adds to a fresh prefix, but for the
# 32-bit view's interface keys that a 64-bit regsvr32 writes too (the 32-bit
# build's listing holds those); a script then creates and uses both classes
# through them, and removing every key the two listings name leaves nothing
# of the server. QuorXML.user.reg and QuorXML.user.shared.reg are the same
# listings under the user's classes.
check_registry_listing() {
  local name=$1 prefix=$2 run=$3 imported=$4 bits=$5
  local work=$scratch/$name-reg folder listing shared part
  rm -rf "$work" && mkdir -p "$work"
  for part in "" .shared; do
    listing=$(tr -d '\r' <"$prefix/bin/QuorXML$part.reg")
    [ "$(tr -d '\r' <"$prefix/bin/QuorXML.user$part.reg" |
         sed 's/^\[HKEY_CURRENT_USER\\Software\\Classes/[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes/')" = "$listing" ] ||
      fail "$name: QuorXML.user$part.reg is not QuorXML$part.reg under the user's classes"
  done
  listing=$(tr -d '\r' <"$prefix/bin/QuorXML.reg")
  shared=$(tr -d '\r' <"$prefix/bin/QuorXML.shared.reg")
  grep -q '^@="\[QUORXML_DIR\]\\\\QuorXML.dll"$' <<<"$listing" || fail "$name: QuorXML.reg names no [QUORXML_DIR]"
  grep -qi '^\[.*\\CLSID\\' <<<"$shared" && fail "$name: QuorXML.shared.reg holds a class key"
  grep -qi '^\[.*\\Interface\\' <<<"$shared" && fail "$name: QuorXML.shared.reg holds an interface key"
  grep -q '^\[.*\\QuorXML.QuorXMLFactory\]$' <<<"$shared" || fail "$name: QuorXML.shared.reg lacks the ProgIDs"
  grep -q '^\[.*\\QuorXML.QuorXMLFactory\]$' <<<"$listing" && fail "$name: QuorXML.reg holds the shared ProgIDs"
  # The folder as a .reg string holds it: backslashes doubled.
  folder="Z:$(printf '%s' "$prefix/bin" | tr / '\\')"
  printf '%s\n' "${listing//"[QUORXML_DIR]"/"${folder//\\/\\\\}"}" | sed 's/$/\r/' >"$work/filled.reg"
  printf '%s\n' "${shared//"[QUORXML_DIR]"/"${folder//\\/\\\\}"}" | sed 's/$/\r/' >"$work/filled-shared.reg"
  local registered=$work/registered-prefix wineprefix
  rm -rf "$registered" "$registered.lock"
  for wineprefix in "$imported" "$registered"; do
    classes_export "$run" "$wineprefix" "$wineprefix.before"
  done
  local file
  for file in filled.reg filled-shared.reg; do
    WINEPATH="$folder" "$run" "$imported" --bare regedit /S "Z:$(printf '%s' "$work/$file" | tr / '\\')" \
      >/dev/null 2>&1 || fail "$name: regedit /S $file"
  done
  WINEPATH="$folder" "$run" "$registered" --bare regsvr32 /s "$folder\\QuorXML.dll" >/dev/null 2>&1 ||
    fail "$name: regsvr32 QuorXML.dll"
  for wineprefix in "$imported" "$registered"; do
    classes_export "$run" "$wineprefix" "$wineprefix.after"
    LC_ALL=C comm -13 "$wineprefix.before" "$wineprefix.after" >"$wineprefix.added"
  done
  grep -q 'InprocServer32\]	@=' "$registered.added" || fail "$name: regsvr32 registered nothing"
  if [ "$bits" = 64 ]; then
    grep -v '^\[HKEY_LOCAL_MACHINE\\Software\\Classes\\Wow6432Node\\Interface\\' "$registered.added" \
      >"$registered.own-view" || true
    mv "$registered.own-view" "$registered.added"
  fi
  diff "$registered.added" "$imported.added" >"$work/differences" ||
    fail "$name: what regsvr32 writes (<) and what QuorXML.reg with QuorXML.shared.reg hold (>) differ:
$(cat "$work/differences")"

  printf '%s\r\n' 'Set factory = CreateObject("QuorXML.QuorXMLFactory")' \
    'Set root = factory.CreateRootElement("Registered")' 'root.AddAttribute "by", "reg"' \
    'Set bare = CreateObject("QuorXML.QuorElement")' 'bare.AddAttribute "name", "none yet"' \
    'WScript.Echo root.Persist() & " " & bare.Persist()' >"$work/both.vbs"
  local printed
  printed=$(cd "$work" && WINEPATH="$folder" "$run" "$imported" --bare cscript //nologo both.vbs 2>&1 | tr -d '\r')
  expect "$name" "the script through QuorXML.reg" '<Registered by="reg"/> < name="none yet"/>' "$printed"

  # Uninstalled: every key the two listings name goes, with what lies below
  # it. What is left is compared by the server's identifiers only (the
  # script host registers a type library of its own on first use).
  { printf 'Windows Registry Editor Version 5.00\n\n'
    printf '%s\n%s\n' "$listing" "$shared" | sed -n 's/^\[\(.*\)\]$/[-\1]\n/p'; } | sed 's/$/\r/' >"$work/removal.reg"
  WINEPATH="$folder" "$run" "$imported" --bare regedit /S "Z:$(printf '%s' "$work/removal.reg" | tr / '\\')" \
    >/dev/null 2>&1 || fail "$name: regedit /S of the removal"
  classes_export "$run" "$imported" "$imported.removed"
  printf '%s\n%s\n' "$listing" "$shared" | grep '^\[' | grep -o '{[0-9A-Fa-f-]*}' | LC_ALL=C sort -u >"$work/ours"
  echo 'QuorXML.Quor' >>"$work/ours"
  local left
  left=$(LC_ALL=C comm -13 "$imported.before" "$imported.removed" | grep -iF -f "$work/ours" || true)
  [ -z "$left" ] || fail "$name: removing the listed keys left:
$left"
  echo "$name: QuorXML.reg and QuorXML.shared.reg imported by regedit add what regsvr32 writes; a script uses both classes through them; removing the listed keys leaves nothing"
  for wineprefix in "$imported" "$registered"; do
    WINEPREFIX=$wineprefix wineserver -k >/dev/null 2>&1 || true
  done
}

check_windows() {
  local name=$1 prefix=$2 bits=$3
  local triplet run wineprefix winbin
  if [ "$bits" = 64 ]; then triplet=x86_64-w64-mingw32; else triplet=i686-w64-mingw32; fi
  run=$root/build/$preset/wine-run.sh
  wineprefix=$scratch/$name-wineprefix
  rm -rf "$wineprefix" "$wineprefix.lock"
  for file in bin/QuorXML.dll bin/libquorxml.dll lib/libquorxml.dll.a lib/libquorxml_com.a bin/libstdc++-6.dll \
              bin/libwinpthread-1.dll bin/QuorXML.sample.manifest bin/quorxml.exe lib/QuorXML.tlb \
              bin/QuorXML.reg bin/QuorXML.shared.reg bin/QuorXML.user.reg bin/QuorXML.user.shared.reg \
              include/quorxml/com/QuorXML.h include/quorxml/com/QuorXML_i.c \
              include/quorxml/com/QuorXML.idl include/quorxml/quorxml.h lib/pkgconfig/quorxml.pc \
              lib/cmake/QuorXML/QuorXMLConfig.cmake; do
    [ -e "$prefix/$file" ] || fail "$name: the archive lacks $file"
  done
  ls "$prefix"/bin/libgcc_s_*-1.dll >/dev/null || fail "$name: the archive lacks the unwinder"

  build_consumer "$name" "$prefix" --toolchain "$root/cmake/toolchain-$triplet.cmake"
  winbin="Z:$(printf '%s' "$prefix/bin" | tr / '\\')"
  WINEPATH="$winbin" "$run" "$wineprefix" --bare "$scratch/$name-client/client.exe" ||
    fail "$name: the cross-built client under Wine"

  # The registry listings first: their check ends with nothing of the
  # server registered, which the registration-free client below relies on.
  check_registry_listing "$name" "$prefix" "$run" "$wineprefix" "$bits"

  # The sample manifest names the automation marshaler for every dual
  # interface of the archive's IDL.
  local duals stubs
  duals=$(tr -d '\r' <"$prefix/include/quorxml/com/QuorXML.idl" | tr '\n' ' ' |
          grep -o 'uuid([0-9A-Fa-f-]*), *dual,[^;{}]*interface [A-Za-z0-9_]*' |
          sed 's/^uuid(\([^)]*\)).*interface \(.*\)$/\2 {\1}/' | LC_ALL=C sort)
  stubs=$(tr -d '\r' <"$prefix/bin/QuorXML.sample.manifest" | tr '\n' ' ' | grep -o '<comInterfaceExternalProxyStub[^>]*>' |
          sed -n 's/.* name="\([^"]*\)" iid="\([^"]*\)" *proxyStubClsid32="{00020424-0000-0000-C000-000000000046}" *tlbid="{60BB9F86-AF5F-44EA-BED2-3E0945F89FB7}".*/\1 \2/p' |
          LC_ALL=C sort)
  [ -n "$duals" ] || fail "$name: no dual interface in the archive's QuorXML.idl"
  expect "$name" "the sample manifest's proxy-stub entries" "$duals" "$stubs"

  # Registration-free COM from the archive alone, the client built through
  # the package's QuorXML::com.
  local app=$scratch/$name-com build=$scratch/$name-com-build
  rm -rf "$app" "$build" && mkdir -p "$app"
  cmake -S tests/packages/com_client -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    --toolchain "$root/cmake/toolchain-$triplet.cmake" -DCMAKE_PREFIX_PATH="$prefix" >"$build.log" 2>&1 &&
    cmake --build "$build" >>"$build.log" 2>&1 || { cat "$build.log"; fail "$name: the COM client through QuorXML::com"; }
  cp "$build/com_client.exe" "$prefix"/bin/*.dll "$app/"
  cp "$prefix/bin/QuorXML.sample.manifest" "$app/com_client.exe.manifest"
  local printed
  printed=$(cd "$app" && WINEPATH= "$run" "$wineprefix" --bare com_client.exe | tr -d '\r')
  [ "$printed" = '<Packaged from="archive"/>
<Packaged crossed="yes" from="archive"/>' ] || fail "$name: the COM client printed: $printed"

  check_windows_tool "$name" "$prefix" "$run" "$wineprefix"
  echo "$name: cross-built client, registration-free COM client (its element marshaled to another apartment) and tool work from the unpacked archive"
  WINEPREFIX=$wineprefix wineserver -k >/dev/null 2>&1 || true
}

mkdir -p "$scratch"
case "$preset" in
  default)
    tgz=$packages/quorxml-$version-Linux.tar.gz
    rm -rf "$scratch/tgz" && mkdir -p "$scratch/tgz"
    tar -xzf "$tgz" -C "$scratch/tgz"
    check_linux tgz "$scratch/tgz/quorxml-$version-Linux"
    check_symbols tgz "$scratch/tgz/quorxml-$version-Linux" "$packages/quorxml-$version-Linux-symbols.tar.gz" objdump
    check_debian
    ;;
  windows | windows64)
    bits=32 triplet=i686-w64-mingw32
    [ "$preset" = windows64 ] && bits=64 triplet=x86_64-w64-mingw32
    zip=$packages/quorxml-$version-win$bits.zip
    rm -rf "$scratch/win$bits" && mkdir -p "$scratch/win$bits"
    unzip -q "$zip" -d "$scratch/win$bits"
    check_windows "win$bits" "$scratch/win$bits/quorxml-$version-win$bits" "$bits"
    # The shared listings are the same bytes in both archives: an installer
    # of either build writes the same keys, which both share.
    other=$packages/quorxml-$version-win$((96 - bits)).zip
    if [ -e "$other" ]; then
      for shared in QuorXML.shared.reg QuorXML.user.shared.reg; do
        cmp <(unzip -p "$zip" "quorxml-$version-win$bits/bin/$shared") \
            <(unzip -p "$other" "quorxml-$version-win$((96 - bits))/bin/$shared") ||
          fail "win$bits: bin/$shared differs from the one in $(basename "$other")"
      done
      echo "win$bits: the shared listings are the same bytes as in $(basename "$other")"
    fi
    check_symbols "win$bits" "$scratch/win$bits/quorxml-$version-win$bits" \
      "$packages/quorxml-$version-win$bits-symbols.zip" "$triplet-objdump"
    ;;
  *) fail "unknown preset $preset" ;;
esac
