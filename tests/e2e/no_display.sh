#!/usr/bin/env bash
# The program started where no window can be shown: one line on stderr
# naming the reason, exit status 1, nothing on stdout, no abort (which would
# leave a core dump and Qt's advice to reinstall).
#
#   no_display.sh <TorvelAngle>
set -uo pipefail
app=$(realpath "${1:?usage: $0 <TorvelAngle>}")
work=$(mktemp -d "${TMPDIR:-/tmp}/torvel-nodisplay.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

# check <name> <expected text> <env assignments...>
check() {
  local name=$1 expected=$2 status lines
  shift 2
  (cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" timeout 30 "$app" \
    >"$work/out" 2>"$work/err")
  status=$?
  lines=$(wc -l <"$work/err")
  if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || [ -s "$work/out" ] || ! grep -q -- "$expected" "$work/err"; then
    printf 'FAIL - %s: status %s, %s stderr lines:\n' "$name" "$status" "$lines"
    sed 's/^/    /' "$work/err"
    failed=1
  else
    printf 'ok - %s: %s\n' "$name" "$(cat "$work/err")"
  fi
}

check "nothing set" "no display" 
check "display that does not exist" "cannot start the window system" DISPLAY=:65000
check "unknown platform" 'platform "nonesuch"' QT_QPA_PLATFORM=nonesuch
exit "$failed"
