# Sourced by the scripts: starts Xvfb with openbox when there is no X display, and stops them on exit.
start_x_session() {
  if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  VEXARO_XVFB_PID=$!
  for _ in $(seq 100); do [[ -s "$fdfile" ]] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
  openbox >/dev/null 2>&1 &
  VEXARO_OPENBOX_PID=$!
  for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
  # openbox announces itself a moment before it manages new windows; a window mapped in between
  # is never shown.
  sleep 1
  # Xvfb puts the pointer at the screen's centre, where a window's tile would be marked by hover
  # before any key: the bottom-left corner is over no tile.
  xdotool mousemove 0 1079 >/dev/null 2>&1 || true
  trap stop_x_session EXIT
}

stop_x_session() {
  [[ -n "${VEXARO_OPENBOX_PID:-}" ]] && kill "$VEXARO_OPENBOX_PID" 2>/dev/null || true
  [[ -n "${VEXARO_XVFB_PID:-}" ]] && kill "$VEXARO_XVFB_PID" 2>/dev/null || true
}
