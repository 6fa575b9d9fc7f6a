# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the window benches: a scratch folder in $out and one X server of their own for
# every run (start_xvfb, which sets DISPLAY for the script; $xvfb_pid is the server), both
# gone when the script exits.
out=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$out"
}
trap cleanup EXIT

start_xvfb() {
  exec 3> "$out/display"
  Xvfb -displayfd 3 -screen 0 2048x1600x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 50); do [ -s "$out/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$out/display")"
  export SDL_AUDIODRIVER=dummy
}
