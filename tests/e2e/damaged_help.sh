#!/usr/bin/env bash
# End-to-end test of the program with damaged and hostile help files beside
# it: for each file (made by make-damaged-help, plus a named pipe, a folder
# and nothing at all in its place) the real program starts on a private X
# server, F1 is pressed on a field and then "Help" is pressed. Each time the
# help window must appear and, once the file has been read, answer Esc
# within 2 s (stretched to the build and the load, xvfb.sh); "Run" must still
# open a results window; the program's memory must never have exceeded
# 600 MB. The file whose pictures name local files
# (a picture, a named pipe, /dev/tty) is shown under strace: none of them may
# be opened. Last, the program is started from a folder whose path is
# longer than the system's path limit and must find a sound help file there.
#
#   damaged_help.sh <TorvelAngle> <TorvelHelpReader> <make-damaged-help> [PART PARTS]
#
# With PART and PARTS (1 <= PART <= PARTS) it checks every PARTS-th case
# from the PART-th on, so that CTest can run the parts side by side, each on
# a server of its own; the first part also checks the long folder path.
#
# Every step waits for what it expects to see (a window appearing or going,
# the reader process ending), never for a fixed time, and every wait has a
# deadline, so a fault makes the test fail, never hang. The deadlines below
# are for the Release build on an idle machine; wait_for stretches them to
# the build and the machine's load (xvfb.sh).
set -uo pipefail
# shellcheck source=xvfb.sh
source "$(dirname "$0")/xvfb.sh"

usage="usage: $0 <TorvelAngle> <TorvelHelpReader> <make-damaged-help> [PART PARTS]"
app=$(realpath "${1:?$usage}")
reader=$(realpath "${2:?$usage}")
maker=$(realpath "${3:?$usage}")
part=${4:-1}
parts=${5:-1}
[[ "$part" =~ ^[1-9][0-9]*$ && "$parts" =~ ^[1-9][0-9]*$ && "$part" -le "$parts" ]] \
  || { echo "$usage" >&2; exit 2; }

MAIN_TITLE='Torvel Chain Calculator'
RESULTS_TITLE='Torvel Chain Angle Output'
LIMIT_KB=$((600 * 1024))
ANSWER_MS=2000
# How long reading a help file may take: the reader is given up on after
# 15 s (a file it loops on ends it sooner, at its 4 s of processor time),
# the rest takes well under a second, or some seconds in the sanitizer build.
READ_MS=30000

step=0
say()  { printf '[e2e] %s\n' "$*"; }
ok()   { step=$((step + 1)); printf '[e2e] ok %d - %s\n' "$step" "$*"; }
fail() { printf '[e2e] FAIL - %s\n' "$*" >&2; exit 1; }

for tool in Xvfb xdotool xwininfo timeout strace; do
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
keys() { xdotool key --delay 20 "$@" || fail "xdotool key $*"; }
focus() { timeout "$(scaled_s 10)" xdotool windowfocus --sync "$1" >/dev/null 2>&1 || fail "could not focus window $1"; }
show_log() { [ -s "$work/app.log" ] && sed 's/^/[e2e]   /' "$work/app.log" >&2; }

# The program's own windows on screen, other than the main window.
other_windows() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -vx "$main"; }
help_shown() { other_windows >/dev/null; }
help_gone() { ! other_windows >/dev/null; }
results_shown() { xdotool search --onlyvisible --name "^$RESULTS_TITLE\$" >/dev/null 2>&1; }
# The help reader (a child of the program) has ended.
reader_done() { [ -z "$(cat /proc/"$app_pid"/task/*/children 2>/dev/null | tr -d ' \n')" ]; }
# The help window shows an answer: its title no longer says "Loading…".
help_answered() {
  local help
  help=$(other_windows | head -n 1)
  [ -n "$help" ] && ! xdotool getwindowname "$help" 2>/dev/null | grep -q '^Loading'
}

# The program still runs and has never used more than the limit.
alive_and_small() {
  kill -0 "$app_pid" 2>/dev/null || { show_log; fail "$1: the program ended"; }
  local peak
  peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$app_pid/status" 2>/dev/null)
  [ -n "$peak" ] && [ "$peak" -lt "$LIMIT_KB" ] || fail "$1: the program used ${peak:-?} kB"
}

# wait_for WHAT MILLISECONDS CONDITION...: polls the condition until it
# holds, checking the program meanwhile; MILLISECONDS are stretched to the
# build and the load.
wait_for() {
  local what=$1 limit
  limit=$(scaled_ms "$2")
  local deadline=$(( $(now_ms) + limit ))
  shift 2
  until "$@"; do
    alive_and_small "$what"
    [ "$(now_ms)" -lt "$deadline" ] || { show_log; fail "$what (waited $limit ms)"; }
    sleep 0.02
  done
}

# The help window is up with its answer, the reader gone; Esc must close
# it within ANSWER_MS: the window's thread is free.
help_answers() {
  wait_for "$1: no help window" 10000 help_shown
  wait_for "$1: the help window still said Loading" "$READ_MS" help_answered
  wait_for "$1: the help reader still ran" "$READ_MS" reader_done
  local help
  help=$(other_windows | head -n 1)
  focus "$help"
  local pressed
  pressed=$(now_ms)
  keys Escape
  wait_for "$1: the help window did not answer Esc" "$ANSWER_MS" help_gone
  say "$1: the help window answered Esc after $(( $(now_ms) - pressed )) ms"
}

# Starts ./TorvelAngle in folder $1 (entered by a relative path, so that
# paths beyond the system's limit work), under the command words that
# follow if any; sets app_pid and main.
start_in() {
  local folder=$1
  shift
  (
    local part parts
    IFS=/ read -ra parts <<<"$folder"
    for part in "${parts[@]}"; do
      [ -z "$part" ] || cd "$part" || exit 1
    done
    exec "$@" env LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb ./TorvelAngle
  ) >"$work/app.log" 2>&1 &
  app_pid=$!
  main=$(timeout "$(scaled_s 30)" xdotool search --sync --onlyvisible --name "^$MAIN_TITLE\$" | head -n 1)
  [ -n "$main" ] || { show_log; fail "main window did not appear within $(scaled_s 30) s"; }
  # Under strace the program is strace's child.
  if [ $# -gt 0 ]; then
    local child
    child=$(xdotool getwindowpid "$main" 2>/dev/null)
    [ -n "$child" ] && tracer_pid=$app_pid && app_pid=$child
  fi
}

# Places the program and the reader in folder $1 (relative to the current
# folder, which may be too deep to name in full).
install_into() {
  mkdir -p "$1" && cp "$app" "$1/TorvelAngle" && cp "$reader" "$1/TorvelHelpReader" \
    || fail "cannot set up $1"
}

start_xvfb "$work" || fail "$xvfb_error"

mkdir -p "$work/files/local" && "$maker" "$work/files" || fail "make-damaged-help failed"
# The local files a hostile topic names as pictures.
cp "$work/files/sound.chm" "$work/files/local/picture.png" && mkfifo "$work/files/local/pipe" \
  || fail "cannot make the local files"
cd "$work" || fail "cannot enter $work"

# --- damaged and hostile help files --------------------------------------------------
cases=()
for file in files/*.chm; do
  name=$(basename "$file" .chm)
  [ "$name" = sound ] && continue
  install_into "$name"
  cp "$file" "$name/TorvelAngleHelp.chm"
  cases+=("$name")
done
main=""
tracer_pid=""
install_into named-pipe && mkfifo named-pipe/TorvelAngleHelp.chm && cases+=(named-pipe)
install_into folder && mkdir folder/TorvelAngleHelp.chm && cases+=(folder)
install_into missing && cases+=(missing)

# This part's share of the cases.
mine=()
for i in "${!cases[@]}"; do
  [ $(( i % parts + 1 )) -eq "$part" ] && mine+=("${cases[$i]}")
done
cases=("${mine[@]}")

for name in "${cases[@]}"; do
  traced=""
  if [ "$name" = pictures-from-the-disk ]; then
    traced=$work/$name.strace
    start_in "$name" strace -f -qq -o "$traced" -e trace=open,openat,openat2,creat
  else
    start_in "$name"
  fi
  focus "$main"
  # The focus starts on "Help"; four Tabs reach the first field of the order.
  keys Tab Tab Tab Tab F1
  help_answers "$name, F1"
  focus "$main"
  keys shift+Tab shift+Tab shift+Tab shift+Tab space
  help_answers "$name, Help"
  focus "$main"
  keys Tab Tab space
  wait_for "$name: no results window after Run" 30000 results_shown
  alive_and_small "$name, results"
  ok "$name: F1 and Help answered, Run opened a results window, at most $(awk '/^VmHWM:/ { print $2 }' "/proc/$app_pid/status") kB"
  stop_app
  if [ -n "$traced" ]; then
    stop_process "$tracer_pid"
    opened=$(grep -E "$work/files/local|\"(/dev/tty|picture\\.png|[^\"]*/pipe)\"" "$traced")
    [ -z "$opened" ] || fail "$name: local files were opened: $opened"
    grep -q 'TorvelAngleHelp.chm' "$traced" || fail "$name: strace saw no open of the help file"
    ok "$name: none of the local files its pictures name was opened"
  fi
done

# --- a folder path longer than the system's limit ------------------------------------
if [ "$part" -ne 1 ]; then
  say "all $step checks passed"
  exit 0
fi
long=$(printf 'x%.0s' $(seq 1 200))
(
  for _ in $(seq 1 25); do mkdir "$long" && cd "$long" || exit 1; done
  cp "$app" TorvelAngle && cp "$reader" TorvelHelpReader && cp "$work/files/sound.chm" TorvelAngleHelp.chm
) || fail "cannot build the long folder path"
deep=$(printf "$long/%.0s" $(seq 1 25))
start_in "$deep"
focus "$main"
keys Tab Tab Tab Tab F1
viewer=$(timeout "$(scaled_s 15)" xdotool search --sync --onlyvisible --name '^Sound Help$' | head -n 1)
[ -n "$viewer" ] || { show_log; fail "started from a $((${#deep} + ${#work})) character path, F1 did not open its help file"; }
ok "started from a path of more than $(( ${#deep} + ${#work} )) characters, F1 opened the help file beside it"
stop_app

say "all $step checks passed"
