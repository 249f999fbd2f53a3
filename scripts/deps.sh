# Sourced by the set-up scripts: installs the Debian packages a step needs
# when they are missing, so that a fresh machine needs no preparation.

# quorxml_need PKG...: install whichever of the packages is not installed.
quorxml_need() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  case " ${missing[*]}" in
    *":i386"*) dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386 ;;
  esac
  echo "installing: ${missing[*]}" >&2
  # Another install may hold dpkg's lock (a second build on the machine): wait for it.
  local lock=(-o DPkg::Lock::Timeout=600)
  $sudo apt-get "${lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# quorxml_locale NAME...: generates each locale (de_DE.UTF-8) that the C
# library does not have yet, from Debian's locales package. The tests of
# values read and write numbers under a comma-decimal locale, natively and
# under Wine, which takes the user's locale from the process's.
quorxml_locale() {
  quorxml_need locales
  local sudo="" name
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  for name in "$@"; do
    # locale -a spells UTF-8 as utf8.
    locale -a 2>/dev/null | grep -qix "${name%%.*}.utf8" && continue
    echo "generating locale: $name" >&2
    $sudo localedef -i "${name%%.*}" -f "${name##*.}" "$name"
  done
}

# abigail-tools: the ABI check (scripts/abi.sh); git: the sub-project check fetches the checkout.
QUORXML_NATIVE_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev googletest abigail-tools git)
# The 32-bit native build (preset asan32): g++ -m32 with its run-time and
# sanitizer libraries, and GoogleTest's sources to compile for it.
QUORXML_NATIVE32_PACKAGES=(g++-multilib lib32asan8 lib32ubsan1 googletest)
# clang and its sanitizer run-times: the fuzz preset and the asan preset.
QUORXML_FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# The tool's argument parser; strace, through which its tests see the order
# of the calls that replace a file.
QUORXML_TOOL_PACKAGES=(libcli11-dev strace)
# The benchmarks: the peers, Google Benchmark, and valgrind for instruction counts.
QUORXML_BENCH_PACKAGES=(libbenchmark-dev libcereal-dev libpugixml-dev librapidxml-dev libtinyxml2-dev libxml2-dev valgrind python3)
# The locales the suites run under (quorxml_locale).
QUORXML_LOCALES=(de_DE.UTF-8)
# The release archives: zip and unzip, gdb to read a stripped binary through
# its symbols archive.
QUORXML_PACKAGING_PACKAGES=(zip unzip gdb)
# The Debian packages: built with debhelper, checked with lintian.
QUORXML_DEBIAN_PACKAGES=(dpkg-dev debhelper fakeroot lintian)
# python3 holds a lock on a file as Wine does, for the test of the tool's lock.
QUORXML_WINDOWS_PACKAGES=(wine wine32:i386 libwine-dev:i386 g++-mingw-w64-i686 mingw-w64-tools googletest python3)
# The 64-bit build: its compilers, and Wine's 64-bit loader with the 64-bit
# stdole2.tlb, cscript and regsvr32.
QUORXML_WINDOWS64_PACKAGES=(wine64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix)

# Jobs for builds: every core, but no more than memory allows for g++ (about 1.5 GiB a job).
# QUORXML_JOBS overrides it.
quorxml_jobs() {
  if [ -n "${QUORXML_JOBS:-}" ]; then echo "$QUORXML_JOBS"; return; fi
  local cores mem
  cores=$(nproc 2>/dev/null || echo 2)
  mem=$(awk '/MemAvailable/ {print int($2 / 1572864)}' /proc/meminfo 2>/dev/null || echo 2)
  [ "$mem" -lt 1 ] && mem=1
  [ "$cores" -gt "$mem" ] && cores=$mem
  echo "$cores"
}
