#!/usr/bin/env bash
# End-to-end test of what assistive technology reads: the real program on a
# private X server (Xvfb), in a D-Bus session of its own (dbus-run-session,
# which also starts the accessibility bus on demand), read from another
# process through AT-SPI (pyatspi), the same road a screen reader takes; at
# 96, 120 (the design's) and 192 dots per inch, where positions must still be
# the screen's own pixels.
#
#   accessibility.sh <TorvelAngle> <torvel-scan>
#
# Every wait has a deadline, stretched to the build and the machine's load
# (xvfb.sh); everything the test starts is stopped on exit.
set -uo pipefail

app=${1:?usage: $0 <TorvelAngle> <torvel-scan>}
scan=${2:?usage: $0 <TorvelAngle> <torvel-scan>}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=xvfb.sh
source "$here/xvfb.sh"

fail() { printf '[atspi] FAIL - %s\n' "$*" >&2; exit 1; }

# pyatspi is Debian's, for Debian's interpreter (not whichever python3 comes
# first on the PATH).
python=/usr/bin/python3

missing=()
for tool in Xvfb xdotool dbus-run-session "$python" timeout; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
[ -x /usr/libexec/at-spi-bus-launcher ] || missing+=(at-spi-bus-launcher)
"$python" -c 'import pyatspi' 2>/dev/null || missing+=(pyatspi)
if [ ${#missing[@]} -gt 0 ]; then
  fail "missing: ${missing[*]} (scripts/test.sh installs them: Debian xvfb xdotool dbus at-spi2-core python3-pyatspi)"
fi
[ -x "$app" ] || fail "program not found: $app"
[ -x "$scan" ] || fail "torvel-scan not found: $scan"

work=$(mktemp -d "${TMPDIR:-/tmp}/torvel-atspi.XXXXXX")
xvfb_pid=""
cleanup() {
  stop_process "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# No desktop session here: keep the settings daemon and the user's runtime
# directory out of it.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

for dpi in 96 120 192; do
  start_xvfb "$work" "$dpi" || fail "$xvfb_error"
  printf '[atspi] at %s dpi\n' "$dpi"
  TORVEL_E2E_WAIT_PERCENT=$(wait_percent) timeout "$(scaled_s 240)" \
    dbus-run-session -- "$python" "$here/read_through_atspi.py" "$app" "$scan" \
    || fail "at $dpi dpi"
  stop_process "$xvfb_pid"
  xvfb_pid=""
done
