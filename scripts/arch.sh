# Sourced by the scripts: the target architecture and the Wine that runs it.
#
#   choose_arch      sets ARCH (i686 or x86_64): the caller's ARCH when given,
#                    else i686 where this machine runs 32-bit programs, else
#                    x86_64 with one line that says why.
#   arch_settings    from ARCH: TRIPLE (the mingw-w64 target), TOOLCHAIN_FILE,
#                    DEFAULT_BUILD (the build folder), WINEARCH and WINELOADER
#                    (the Wine loader itself, never the `wine` script, which
#                    picks the 32-bit loader whenever wine32 is installed,
#                    even where 32-bit programs cannot start).
#
# The shipped programs are 32-bit; the x86_64 build exists so that the tests
# run on machines whose kernel starts 64-bit programs only.

# A 32-bit x86 Linux program of 93 bytes that only calls exit(0): where the
# kernel has no IA-32 emulation its start fails with "Exec format error".
IA32_PROBE_IMAGE=f0VMRgEBAQAAAAAAAAAAAAIAAwABAAAAVIAECDQAAAAAAAAAAAAAADQAIAABAAAAAAAAAAEAAAAAAAAAAIAECACABAhdAAAAXQAAAAUAAAAAEAAAMdu4AQAAAM2A

# runs_32bit: true when a 32-bit program starts and ends with exit code 0.
# IA32_PROBE names another program to start as the probe instead (a probe that
# fails shows what a machine without 32-bit support does).
runs_32bit() {
  local probe=${IA32_PROBE:-} made="" status=0
  if [ -z "$probe" ]; then
    made=$(mktemp "${TMPDIR:-/tmp}/ia32-probe.XXXXXX")
    echo "$IA32_PROBE_IMAGE" | base64 -d > "$made"
    chmod +x "$made"
    probe=$made
  fi
  "$probe" >/dev/null 2>&1 </dev/null || status=$?
  [ -z "$made" ] || rm -f "$made"
  return $status
}

choose_arch() {
  if [ -n "${ARCH:-}" ]; then
    case $ARCH in
      i686|x86_64) ;;
      *) echo "ARCH must be i686 or x86_64, not '$ARCH'" >&2; exit 2 ;;
    esac
  elif runs_32bit; then
    ARCH=i686
  else
    echo "This machine cannot run 32-bit programs: the tests run on the x86_64 build under 64-bit Wine (the shipped programs stay 32-bit and are built too)." >&2
    ARCH=x86_64
  fi
  export ARCH
}

arch_settings() {
  local top=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
  case $ARCH in
    i686)
      TRIPLE=i686-w64-mingw32 WINEARCH=win32 WINELOADER=/usr/lib/wine/wine
      DEFAULT_BUILD=$top/build/main ;;
    x86_64)
      TRIPLE=x86_64-w64-mingw32 WINEARCH=win64 WINELOADER=/usr/lib/wine/wine64
      DEFAULT_BUILD=$top/build/main-x86_64 ;;
    *) echo "arch_settings: ARCH is '$ARCH'" >&2; return 2 ;;
  esac
  TOOLCHAIN_FILE=$top/cmake/mingw-$ARCH.cmake
  export ARCH TRIPLE WINEARCH WINELOADER
}

# configure_and_build <build folder>: the build for ARCH (configured once).
configure_and_build() {
  local top build=$1
  top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" >/dev/null
  fi
  cmake --build "$build" -j "$(nproc)"
}
