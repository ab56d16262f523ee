#!/usr/bin/env bash
# Builds everything and runs all tests under Wine, from a bare machine:
#   scripts/test.sh [ctest arguments...]      e.g. scripts/test.sh -L jobs
# Installs what is missing (scripts/setup.sh), configures and builds, creates
# the Wine prefix, starts Xvfb for the tests that show windows, and runs CTest.
# The tests run on the i686 build (build/main) where this machine runs 32-bit
# programs, else on the x86_64 build (build/main-x86_64) under 64-bit Wine;
# ARCH=i686 or ARCH=x86_64 chooses. The i686 programs are built either way.
# BUILD_DIR chooses another build folder for the tested architecture.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/arch.sh"
choose_arch
jobs=$(nproc)

t0=$(date +%s)
"$top/scripts/setup.sh"
t1=$(date +%s)

if [ "$ARCH" != i686 ]; then
  # The shipped programs always compile, whichever build is tested.
  (ARCH=i686; arch_settings "$top"; configure_and_build "$DEFAULT_BUILD")
fi
arch_settings "$top"
build=${BUILD_DIR:-$DEFAULT_BUILD}
configure_and_build "$build"
t2=$(date +%s)
echo "test.sh: testing the $ARCH build in $build"

"$top/scripts/wine-prefix.sh" "$build/wineprefix"
source "$top/scripts/xvfb.sh"
start_xvfb
keeper_file=$build/desktop-session
end_session() {
  rm -f "$keeper_file" "$keeper_file.ready"
  stop_xvfb
}
trap end_session EXIT

export WINEPREFIX=$build/wineprefix WINEDEBUG=-all LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
# Start the Wine session (wineserver and its service processes) here, detached
# from ctest's pipes: a session started by the first test would hold that test's
# output pipe open until the session ends, and ctest would wait for it.
if ! wineserver -p >/dev/null 2>&1; then
  echo "test.sh: a Wine session already runs on $WINEPREFIX (another test run on this build folder?)" >&2
  # That session is not ours to end.
  trap - EXIT
  kill "$XVFB_PID" 2>/dev/null || true
  exit 1
fi
"$WINELOADER" cmd /c exit >/dev/null 2>&1 </dev/null || true
# The desktop process likewise inherits the standard error of whoever starts
# it and lives until the last window of the session has gone: the keeper
# starts it with no pipes and holds it until the run ends.
rm -f "$keeper_file.ready"
touch "$keeper_file"
"$WINELOADER" "$build/bin/desktop_keeper.exe" "$("$WINELOADER" winepath -w "$keeper_file" 2>/dev/null)" </dev/null >/dev/null 2>&1 &
for _ in $(seq 200); do
  [ -e "$keeper_file.ready" ] && break
  sleep 0.05
done
[ -e "$keeper_file.ready" ] || echo "test.sh: the desktop keeper did not start; tests may wait for each other" >&2
status=0
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600 "$@") || status=$?
t3=$(date +%s)
echo "times ($ARCH): set-up $((t1 - t0)) s, build $((t2 - t1)) s, tests $((t3 - t2)) s"
exit $status
