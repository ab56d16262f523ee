#!/usr/bin/env bash
# Starts Quorvane against the bundled sample catalogue, from a bare machine:
#   scripts/run.sh
# Installs and builds what is missing, serves the sample catalogue and its
# archives on loopback, and runs Quorvane.exe under Wine with the "url" switch
# pointing at that server. Where this machine runs 32-bit programs that is the
# shipped i686 build (build/main), else the x86_64 build (build/main-x86_64);
# ARCH=i686 or ARCH=x86_64 chooses. Without a DISPLAY it draws on Xvfb, saves
# a screenshot to quorvane.png in the build folder and closes Quorvane again.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/arch.sh"
choose_arch
"$top/scripts/setup.sh"
if [ "$ARCH" != i686 ]; then
  (ARCH=i686; arch_settings "$top"; configure_and_build "$DEFAULT_BUILD")
fi
arch_settings "$top"
build=${BUILD_DIR:-$DEFAULT_BUILD}
configure_and_build "$build"
export TEST_BIN_DIR=$build WINEPREFIX=$build/wineprefix
"$top/scripts/wine-prefix.sh" "$WINEPREFIX"

# The sample IDE tree: Quorvane in its own folder beside plug-ins, templates in
# the parent folder, a catalogue and its archives served on loopback.
state=$build/run-state
samples=$build/run/served
app=$build/run/Tovrin/Quorvane
mkdir -p "$samples" "$app"
python3 "$top/fixtures/test_server.py" start "$state" "$samples" >/dev/null
trap 'python3 "$top/fixtures/test_server.py" stop "$state"; [ -n "${XVFB_PID:-}" ] && stop_xvfb' EXIT
base=$(cat "$state/http/url")
python3 "$top/fixtures/make_samples.py" "$samples" "$app" "$base"
cp "$build/bin/Quorvane.exe" "$app/"
url=$base/update-zadudadu/3.1/wuj/updateinfo.xml

source "$top/scripts/xvfb.sh"
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb
  # Without a screen of its own the run shows what it would: a picture of the
  # window once the catalogue has been merged, then Quorvane is asked to close
  # (taskkill without /f sends the close request, as the close box does).
  ( sleep "${SHOT_AFTER:-8}"
    import -window root "$build/quorvane.png" && echo "screenshot: $build/quorvane.png"
    "$top/scripts/wine-run" taskkill /im Quorvane.exe >/dev/null 2>&1 ) &
fi
echo "Quorvane: catalogue $url"
"$top/scripts/wine-run" "$app/Quorvane.exe" "-url:$url" ${QUORVANE_ARGS:-}
