#!/usr/bin/env bash
# The scripts' choice of the tested architecture (scripts/arch.sh), shown without
# a machine of the other kind: a probe that the kernel refuses to start, as a
# kernel without IA-32 emulation refuses every 32-bit program.
set -uo pipefail
# Shell messages in English, whatever locale the tests run in.
export LC_ALL=C LANG=C
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

source "$top/scripts/arch.sh"

# The probe image with its machine field (offset 18) set to ARM: the kernel
# answers its start with "Exec format error", whatever this machine runs.
refused=$work/refused-probe
echo "$IA32_PROBE_IMAGE" | base64 -d > "$refused"
printf '\x28' | dd of="$refused" bs=1 seek=18 conv=notrunc status=none
chmod +x "$refused"
out=$("$refused" 2>&1); status=$?
[ $status -eq 126 ] && [[ $out == *"Exec format error"* ]] ||
  fail "the refused probe should fail to start (status $status: $out)"

# choose <ARCH or empty> <probe or empty>: prints "<ARCH>|<standard error>|<status>".
choose() {
  (
    unset ARCH IA32_PROBE
    [ -z "$1" ] || export ARCH=$1
    [ -z "$2" ] || export IA32_PROBE=$2
    err=$( { choose_arch; echo "$ARCH" > "$work/chosen"; } 2>&1 >/dev/null ); status=$?
    echo "$(cat "$work/chosen" 2>/dev/null)|$err|$status"
    rm -f "$work/chosen"
  )
}

line="This machine cannot run 32-bit programs: the tests run on the x86_64 build under 64-bit Wine (the shipped programs stay 32-bit and are built too)."
while IFS=';' read -r arch probe expected; do
  got=$(choose "$arch" "$probe")
  [ "$got" = "$expected" ] || fail "ARCH='$arch' probe='$probe': got '$got', expected '$expected'"
done <<CASES
;$refused;x86_64|$line|0
;/bin/true;i686||0
x86_64;/bin/true;x86_64||0
i686;$refused;i686||0
x86_64;$refused;x86_64||0
arm;/bin/true;|ARCH must be i686 or x86_64, not 'arm'|2
CASES

# The machine's own answer: the built-in probe starts exactly where a 32-bit
# program does. Python's struct module tells nothing of the kernel, so the
# reference is a second, independently written 32-bit program: the same exit(0)
# through int 0x80 but with the exit code 7, which must come back as 7.
seven=$work/seven
python3 - "$seven" <<'PY'
import struct, sys
code = bytes([0xbb, 7, 0, 0, 0, 0xb8, 1, 0, 0, 0, 0xcd, 0x80])   # mov ebx,7; mov eax,1; int 0x80
base, eh, ph = 0x08048000, 52, 32
total = eh + ph + len(code)
header = b'\x7fELF' + bytes([1, 1, 1, 0]) + bytes(8) + struct.pack(
    '<HHIIIIIHHHHHH', 2, 3, 1, base + eh + ph, eh, 0, 0, eh, ph, 1, 0, 0, 0)
program = struct.pack('<IIIIIIII', 1, 0, base, base, total, total, 5, 0x1000)
open(sys.argv[1], 'wb').write(header + program + code)
PY
chmod +x "$seven"
"$seven" >/dev/null 2>&1; reference=$?
if runs_32bit; then ours=yes; else ours=no; fi
case $reference in
  7) [ $ours = yes ] || fail "a 32-bit program ran here, but the built-in probe says no" ;;
  126) [ $ours = no ] || fail "32-bit programs cannot start here, but the built-in probe says yes" ;;
  *) fail "the reference 32-bit program ended with $reference" ;;
esac
echo "this machine runs 32-bit programs: $ours"

# Each architecture its own build folder, prefix kind and Wine loader.
settings() { (ARCH=$1; arch_settings "$top"; echo "$DEFAULT_BUILD $WINEARCH $WINELOADER $TRIPLE $(basename "$TOOLCHAIN_FILE")"); }
[ "$(settings i686)" = "$top/build/main win32 /usr/lib/wine/wine i686-w64-mingw32 mingw-i686.cmake" ] ||
  fail "i686 settings: $(settings i686)"
[ "$(settings x86_64)" = "$top/build/main-x86_64 win64 /usr/lib/wine/wine64 x86_64-w64-mingw32 mingw-x86_64.cmake" ] ||
  fail "x86_64 settings: $(settings x86_64)"
for a in i686 x86_64; do
  [ -f "$top/cmake/mingw-$a.cmake" ] || fail "no toolchain file for $a"
done

[ $failures -eq 0 ] && echo "arch choice: all cases passed"
exit $((failures > 0))
