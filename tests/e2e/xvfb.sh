# A private X server for the end-to-end tests, and the stopping of what
# they start; sourced by their scripts.
# shellcheck shell=bash
#
#   start_xvfb DIR || fail "$xvfb_error"
#
# Starts Xvfb (its log and display number in DIR), sets xvfb_pid at once, so
# that the caller's cleanup can stop it whatever happens next, and exports
# DISPLAY once the server accepts connections (within 20 s). -displayfd lets
# the server pick a free display number, so parallel runs never clash;
# -noreset keeps the server as it is when its last client leaves, so a test
# whose program closes and starts again talks to the same server.
start_xvfb() {
  local dir=$1 deadline
  Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset -dpi 96 \
    9>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  deadline=$(( $(date +%s%3N) + 20000 ))
  until grep -q '[0-9]' "$dir/display" 2>/dev/null; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      xvfb_error="Xvfb did not start: $(cat "$dir/xvfb.log")"
      return 1
    fi
    if [ "$(date +%s%3N)" -ge "$deadline" ]; then
      xvfb_error="Xvfb did not report its display within 20 s"
      return 1
    fi
    sleep 0.1
  done
  export DISPLAY=":$(tr -dc '0-9' <"$dir/display")"
  unset WAYLAND_DISPLAY
}

# stop_process PID...: ends each process that still runs and reaps it; empty
# or finished ones are passed over, so a cleanup can call it at any point.
stop_process() {
  local pid
  for pid in "$@"; do
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
    fi
  done
}
