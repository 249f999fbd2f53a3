#!/usr/bin/env bash
# tests/packages/check.sh PRESET: unpacks the archives that scripts/package.sh
# made from the preset's build into scratch folders under
# build/packages/scratch and uses each as a user would:
#   - the outside client (tests/consumer) is built against it through its
#     CMake package (for Windows: cross-built with the project's toolchain
#     file and -DCMAKE_PREFIX_PATH) and run (for Windows: under Wine, with
#     nothing but the archive's bin folder on its path);
#   - Linux: a C++20 client through its quorxml.pc, and the tool run from
#     the unpacked bin folder;
#   - Windows: a COM client built from the archive's header and GUIDs runs
#     beside the archive's QuorXML.dll with its sample manifest, in a Wine
#     prefix where nothing is registered, and the tool runs from the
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

check_linux() {
  local name=$1 prefix=$2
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
  # The tool starts from the unpacked tree, without any library path.
  env -u LD_LIBRARY_PATH "$prefix/bin/quorxml" --version | grep -qx "quorxml $version" ||
    fail "$name: the tool does not start"
  env -u LD_LIBRARY_PATH "$prefix/bin/quorxml" show examples/drawing.qxml >/dev/null ||
    fail "$name: the tool cannot show the example"
  echo "$name: client, C++20 client and tool work from the unpacked tree"
}

# expect NAME WHAT EXPECTED ACTUAL: fails unless the two texts are equal.
expect() {
  [ "$3" = "$4" ] || fail "$1: $2 gave
$4
instead of
$3"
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

check_windows() {
  local name=$1 prefix=$2 bits=$3
  local triplet run wineprefix winbin
  if [ "$bits" = 64 ]; then triplet=x86_64-w64-mingw32; else triplet=i686-w64-mingw32; fi
  run=$root/build/$preset/wine-run.sh
  wineprefix=$scratch/$name-wineprefix
  rm -rf "$wineprefix" "$wineprefix.lock"
  for file in bin/QuorXML.dll bin/libquorxml.dll lib/libquorxml.dll.a bin/libstdc++-6.dll \
              bin/libwinpthread-1.dll bin/QuorXML.sample.manifest bin/quorxml.exe lib/QuorXML.tlb \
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

  # Registration-free COM from the archive alone.
  local app=$scratch/$name-com
  rm -rf "$app" && mkdir -p "$app"
  "$triplet-gcc-posix" -c "$prefix/include/quorxml/com/QuorXML_i.c" -o "$app/guids.o"
  "$triplet-g++-posix" -std=c++17 -I"$prefix/include/quorxml/com" tests/packages/com_client.cc \
    "$app/guids.o" -o "$app/com_client.exe" -static -lole32 -loleaut32 -luuid
  cp "$prefix"/bin/*.dll "$app/"
  cp "$prefix/bin/QuorXML.sample.manifest" "$app/com_client.exe.manifest"
  local printed
  printed=$(cd "$app" && WINEPATH= "$run" "$wineprefix" --bare com_client.exe | tr -d '\r')
  [ "$printed" = '<Packaged from="archive"/>' ] || fail "$name: the COM client printed: $printed"

  check_windows_tool "$name" "$prefix" "$run" "$wineprefix"
  echo "$name: cross-built client, registration-free COM client and tool work from the unpacked archive"
  WINEPREFIX=$wineprefix wineserver -k >/dev/null 2>&1 || true
}

mkdir -p "$scratch"
case "$preset" in
  default)
    tgz=$packages/quorxml-$version-Linux.tar.gz
    deb=$(ls "$packages"/quorxml_"$version"_*.deb)
    rm -rf "$scratch/tgz" "$scratch/deb" && mkdir -p "$scratch/tgz" "$scratch/deb"
    tar -xzf "$tgz" -C "$scratch/tgz"
    check_linux tgz "$scratch/tgz/quorxml-$version-Linux"
    dpkg-deb -x "$deb" "$scratch/deb"
    check_linux deb "$scratch/deb/usr"
    ;;
  windows | windows64)
    bits=32
    [ "$preset" = windows64 ] && bits=64
    zip=$packages/quorxml-$version-win$bits.zip
    rm -rf "$scratch/win$bits" && mkdir -p "$scratch/win$bits"
    unzip -q "$zip" -d "$scratch/win$bits"
    check_windows "win$bits" "$scratch/win$bits/quorxml-$version-win$bits" "$bits"
    ;;
  *) fail "unknown preset $preset" ;;
esac
