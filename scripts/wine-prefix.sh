#!/usr/bin/env bash
# Creates the Wine prefix that the tests and the run command use:
#   wine-prefix.sh <prefix folder>
# ARCH (i686, the default, or x86_64) makes a 32-bit or a 64-bit prefix.
# Chinese UI fonts, no crash dialog (a crashing test must end, not wait for a click),
# and two extra drives T: and U: that stand for drive roots in tests.
set -euo pipefail
pfx=$(realpath -m "$1")
# Bump when the settings below change: existing prefixes then take them up.
settings_version=2
ready() { [ "$(cat "$pfx/.ready" 2>/dev/null)" = "$settings_version" ]; }
ready && exit 0
mkdir -p "$(dirname "$pfx")"
exec 9>"$pfx.lock"
flock 9
ready && exit 0

ARCH=${ARCH:-i686}
source "$(dirname "$0")/arch.sh"
arch_settings "$(cd "$(dirname "$0")/.." && pwd)"
export WINEPREFIX=$pfx WINEDEBUG=-all
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$pfx/system.reg" ]; then
  echo "== wine prefix: creating $pfx" >&2
  "$WINELOADER" wineboot -i >/dev/null 2>&1
  timeout 120 wineserver -w || true
fi

reg_file=$(mktemp --suffix=.reg)
cat > "$reg_file" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]
"MS Shell Dlg"="WenQuanYi Micro Hei"
"MS Shell Dlg 2"="WenQuanYi Micro Hei"
"Tahoma"="WenQuanYi Micro Hei"
"SimSun"="WenQuanYi Micro Hei"
"宋体"="WenQuanYi Micro Hei"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\DllOverrides]
"winemenubuilder.exe"=""
REG
iconv -f UTF-8 -t UTF-16LE "$reg_file" | { printf '\xff\xfe'; cat; } > "$reg_file.u16"
"$WINELOADER" regedit /S "$("$WINELOADER" winepath -w "$reg_file.u16")" >/dev/null 2>&1
timeout 120 wineserver -w || true
rm -f "$reg_file" "$reg_file.u16"

for d in t u; do
  mkdir -p "$pfx/drive_$d"
  ln -sfn "$pfx/drive_$d" "$pfx/dosdevices/$d:"
done
echo "$settings_version" > "$pfx/.ready"
echo "== wine prefix: ready" >&2
