# Sourced: start_xvfb picks a free display number, starts Xvfb on it and exports
# DISPLAY; stop_xvfb ends it. Wine's windows then draw on that virtual screen.
XVFB_PID=""
start_xvfb() {
  local n=${XVFB_FIRST_DISPLAY:-90}
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 ${XVFB_SCREEN:-1280x1024x24} -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  local i
  for i in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.05
  done
  export DISPLAY=":$n"
}
stop_xvfb() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  # Wait until it has gone, so that a next run can start its own session.
  timeout 20 wineserver -w 2>/dev/null || true
}
