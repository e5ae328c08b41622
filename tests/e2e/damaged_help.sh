#!/usr/bin/env bash
# End-to-end test of the program with a damaged help file beside it: for
# each file (made by make-damaged-help, plus a named pipe and a folder in
# its place) the real program starts on a private X server, F1 is pressed
# on a field and "Help" is pressed; the program must still be running,
# below 1 GB, and still answer "Run" with a results window. Last, the
# program is started from a folder whose path is longer than the system's
# path limit and must find a sound help file there.
#
#   damaged_help.sh <TorvelAngle> <TorvelHelpReader> <make-damaged-help>
#
# Every wait has a deadline, so a fault makes the test fail, never hang.
set -uo pipefail
# shellcheck source=xvfb.sh
source "$(dirname "$0")/xvfb.sh"

usage="usage: $0 <TorvelAngle> <TorvelHelpReader> <make-damaged-help>"
app=$(realpath "${1:?$usage}")
reader=$(realpath "${2:?$usage}")
maker=$(realpath "${3:?$usage}")

MAIN_TITLE='Torvel Chain Calculator'
RESULTS_TITLE='Torvel Chain Angle Output'
LIMIT_KB=$((1024 * 1024))

step=0
say()  { printf '[e2e] %s\n' "$*"; }
ok()   { step=$((step + 1)); printf '[e2e] ok %d - %s\n' "$step" "$*"; }
fail() { printf '[e2e] FAIL - %s\n' "$*" >&2; exit 1; }

for tool in Xvfb xdotool xwininfo timeout; do
  command -v "$tool" >/dev/null 2>&1 || fail "missing tool: $tool (scripts/test.sh installs it)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/torvel-help-e2e.XXXXXX")
xvfb_pid=""
app_pid=""

stop_app() {
  stop_process "$app_pid"
  app_pid=""
}
cleanup() {
  stop_app
  stop_process "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

now_ms() { date +%s%3N; }
windows_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | sort -n; }
keys() { xdotool key --delay 40 "$@" || fail "xdotool key $*"; }
focus() { timeout 10 xdotool windowfocus --sync "$1" >/dev/null 2>&1 || fail "could not focus window $1"; }

# The program still runs and stays below the memory limit, watched for $2 ms.
alive_and_small() {
  local what=$1 deadline rss
  deadline=$(( $(now_ms) + $2 ))
  while :; do
    kill -0 "$app_pid" 2>/dev/null || { show_log; fail "$what: the program ended"; }
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status" 2>/dev/null)
    [ -n "$rss" ] && [ "$rss" -lt "$LIMIT_KB" ] || fail "$what: the program uses ${rss:-?} kB"
    [ "$(now_ms)" -lt "$deadline" ] || break
    sleep 0.2
  done
}

show_log() { [ -s "$work/app.log" ] && sed 's/^/[e2e]   /' "$work/app.log" >&2; }

# Starts ./TorvelAngle in folder $1 (entered by a relative path, so that
# paths beyond the system's limit work); sets app_pid and main.
start_in() {
  local folder=$1
  (
    local part parts
    IFS=/ read -ra parts <<<"$folder"
    for part in "${parts[@]}"; do
      [ -z "$part" ] || cd "$part" || exit 1
    done
    exec env LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb ./TorvelAngle
  ) >"$work/app.log" 2>&1 &
  app_pid=$!
  main=$(timeout 30 xdotool search --sync --onlyvisible --name "^$MAIN_TITLE\$" | head -n 1)
  [ -n "$main" ] || { show_log; fail "main window did not appear within 30 s"; }
}

# Places the program and the reader in folder $1 (relative to the current
# folder, which may be too deep to name in full).
install_into() {
  mkdir -p "$1" && cp "$app" "$1/TorvelAngle" && cp "$reader" "$1/TorvelHelpReader" \
    || fail "cannot set up $1"
}

start_xvfb "$work" || fail "$xvfb_error"

mkdir "$work/files" && "$maker" "$work/files" || fail "make-damaged-help failed"
cd "$work" || fail "cannot enter $work"

# --- damaged help files ------------------------------------------------------------
cases=()
for file in files/*.chm; do
  name=$(basename "$file" .chm)
  [ "$name" = sound ] && continue
  install_into "$name"
  cp "$file" "$name/TorvelAngleHelp.chm"
  cases+=("$name")
done
main=""
install_into named-pipe && mkfifo named-pipe/TorvelAngleHelp.chm && cases+=(named-pipe)
install_into folder && mkdir folder/TorvelAngleHelp.chm && cases+=(folder)
install_into missing && cases+=(missing)

for name in "${cases[@]}"; do
  start_in "$name"
  focus "$main"
  # The focus starts on "Help"; four Tabs reach the first field of the order.
  keys Tab Tab Tab Tab F1
  alive_and_small "$name, F1" 2000
  focus "$main"
  keys shift+Tab shift+Tab shift+Tab shift+Tab space
  alive_and_small "$name, Help" 2000
  focus "$main"
  keys Tab Tab space
  deadline=$(( $(now_ms) + 30000 ))
  until [ -n "$(windows_named "$RESULTS_TITLE")" ]; do
    [ "$(now_ms)" -lt "$deadline" ] || { show_log; fail "$name: no results window after Run"; }
    alive_and_small "$name, Run" 100
  done
  alive_and_small "$name, results" 500
  ok "$name: F1 and Help survived, Run opened a results window"
  stop_app
done

# --- a folder path longer than the system's limit ------------------------------------
long=$(printf 'x%.0s' $(seq 1 200))
(
  for _ in $(seq 1 25); do mkdir "$long" && cd "$long" || exit 1; done
  cp "$app" TorvelAngle && cp "$reader" TorvelHelpReader && cp "$work/files/sound.chm" TorvelAngleHelp.chm
) || fail "cannot build the long folder path"
deep=$(printf "$long/%.0s" $(seq 1 25))
start_in "$deep"
focus "$main"
keys Tab Tab Tab Tab F1
viewer=$(timeout 15 xdotool search --sync --onlyvisible --name '^Sound Help$' | head -n 1)
[ -n "$viewer" ] || { show_log; fail "started from a $((${#deep} + ${#work})) character path, F1 did not open its help file"; }
ok "started from a path of more than $(( ${#deep} + ${#work} )) characters, F1 opened the help file beside it"
stop_app

say "all $step checks passed"
