# A private X server for the end-to-end tests, the stopping of what they
# start, and the stretching of their waits; sourced by their scripts.
# shellcheck shell=bash

# --- Waits stretched to the build and the machine ----------------------------------
# Every wait of the end-to-end tests is a deadline for a step that takes well
# under it with the Release build on an idle machine, and the scripts name
# that time. Two things make steps slower and are made up for here, and only
# here: a sanitizer build runs the program several times slower (CTest sets
# TORVEL_E2E_SLOWDOWN, a whole number, for it: tests/e2e/CMakeLists.txt), and
# on a busy machine each process gets a share of a core (the load per core,
# when above 1). The load is read at each wait, so a wait that starts when the
# machine has become busy gets the longer deadline: the 1-minute load
# average, or the processes running at that moment where more (the average
# lags a minute behind a load that has just begun).
#
#   wait_percent   the factor now, in hundredths (100: no stretching)
#   scaled_ms MS   MS stretched, in whole milliseconds
#   scaled_s S     S stretched, in whole seconds (for timeout, xdotool)
#
# read_through_atspi.py takes the factor from TORVEL_E2E_WAIT_PERCENT, which
# accessibility.sh sets from wait_percent.
wait_percent() {
  local slowdown=${TORVEL_E2E_SLOWDOWN:-1} average=0 running=0 load cores per_core
  [[ "$slowdown" =~ ^[1-9][0-9]?$ ]] || slowdown=1
  # "6.56 5.10 4.02 3/207 1749": the 1-minute average, in hundredths, and the
  # processes running now (this one among them), in hundredths too.
  read -r average _ _ running _ </proc/loadavg 2>/dev/null
  [[ "$average" =~ ^([0-9]+)\.([0-9]{2}) ]] && load=$(( 10#${BASH_REMATCH[1]} * 100 + 10#${BASH_REMATCH[2]} )) || load=0
  [[ "$running" =~ ^([0-9]+)/ ]] && running=$(( (10#${BASH_REMATCH[1]} - 1) * 100 )) || running=0
  [ "$running" -le "$load" ] || load=$running
  cores=$(getconf _NPROCESSORS_ONLN 2>/dev/null)
  [[ "$cores" =~ ^[1-9][0-9]*$ ]] || cores=1
  per_core=$(( load / cores ))
  [ "$per_core" -ge 100 ] || per_core=100
  echo $(( per_core * slowdown ))
}
scaled_ms() { echo $(( $1 * $(wait_percent) / 100 )); }
scaled_s() { echo $(( ($1 * $(wait_percent) + 99) / 100 )); }

# --- The X server ------------------------------------------------------------------
#
#   start_xvfb DIR [DPI] || fail "$xvfb_error"
#
# Starts Xvfb (its log and display number in DIR), sets xvfb_pid at once, so
# that the caller's cleanup can stop it whatever happens next, and exports
# DISPLAY once the server accepts connections (within 20 s, stretched). -displayfd lets
# the server pick a free display number, so parallel runs never clash;
# -noreset keeps the server as it is when its last client leaves, so a test
# whose program closes and starts again talks to the same server.
#
# DPI (default 96) is the screen's density, also published as the desktop's
# font density (Xft.dpi, as a desktop session sets it with xrdb), which is
# what Qt programs scale by; the screen grows with it (1280 x 1024 at 96).
start_xvfb() {
  local dir=$1 dpi=${2:-96} deadline width height
  width=$(( 1280 * dpi / 96 )) height=$(( 1024 * dpi / 96 ))
  Xvfb -displayfd 9 -screen 0 "${width}x${height}x24" -nolisten tcp -noreset -dpi "$dpi" \
    9>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  deadline=$(( $(date +%s%3N) + $(scaled_ms 20000) ))
  until grep -q '[0-9]' "$dir/display" 2>/dev/null; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      xvfb_error="Xvfb did not start: $(cat "$dir/xvfb.log")"
      return 1
    fi
    if [ "$(date +%s%3N)" -ge "$deadline" ]; then
      xvfb_error="Xvfb did not report its display within $(scaled_s 20) s"
      return 1
    fi
    sleep 0.1
  done
  export DISPLAY=":$(tr -dc '0-9' <"$dir/display")"
  unset WAYLAND_DISPLAY
  if [ "$dpi" != 96 ]; then
    if ! xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi
"; then
      xvfb_error="could not set Xft.dpi (xprop, Debian x11-utils)"
      return 1
    fi
  fi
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
