#!/usr/bin/env bash
# End-to-end test of a results window's settings as a user meets them: the
# real program on a private X server (Xvfb), real keystrokes (xdotool). After
# a Run the fields are edited again; the window's Save As still writes the
# JSON report of its own Run, byte for byte what torvel-scan prints for those
# settings, under the name it offers after the chain range, and its
# "Settings of This Table…" box opens from the keyboard and closes with Enter
# (what it lists, the widget tests check).
#
#   saved_settings.sh <TorvelAngle> <torvel-scan>
#
# Every wait has a deadline, so a fault makes the test fail, never hang.
# Everything the test starts is stopped on exit.
set -uo pipefail
# shellcheck source=xvfb.sh
source "$(dirname "$0")/xvfb.sh"

app=${1:?usage: $0 <TorvelAngle> <torvel-scan>}
scan=${2:?usage: $0 <TorvelAngle> <torvel-scan>}

MAIN_TITLE='Torvel Chain Calculator'
RESULTS_TITLE='Torvel Chain Angle Output'

step=0
say()  { printf '[e2e] %s\n' "$*"; }
ok()   { step=$((step + 1)); printf '[e2e] ok %d - %s\n' "$step" "$*"; }
fail() { printf '[e2e] FAIL - %s\n' "$*" >&2; exit 1; }

missing=()
for tool in Xvfb xdotool xclip cmp timeout; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
[ ${#missing[@]} -eq 0 ] || fail "missing tools: ${missing[*]} (Debian xvfb xdotool xclip)"
[ -x "$app" ] || fail "program not found: $app"
[ -x "$scan" ] || fail "torvel-scan not found: $scan"

work=$(mktemp -d "${TMPDIR:-/tmp}/torvel-e2e.XXXXXX")
xvfb_pid=""
app_pid=""

cleanup() {
  stop_process "$app_pid" "$xvfb_pid"
  if [ -s "$work/app.log" ]; then
    say "program output:"
    sed 's/^/[e2e]   /' "$work/app.log"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

now_ms() { date +%s%3N; }
keys() { xdotool key --delay 40 "$@" || fail "xdotool key $*"; }
typed() { xdotool type --delay 20 "$1" || fail "xdotool type $1"; }
retype() { keys End shift+Home; typed "$1"; }

# Waits (up to 30 s) for a visible window titled $1 and prints its id.
wait_window() {
  timeout "$(scaled_s 30)" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}

focus() {
  timeout "$(scaled_s 10)" xdotool windowfocus --sync "$1" >/dev/null 2>&1 || fail "could not give the focus to window $1"
}

# Reads the clipboard until the command "$2..." accepts it (as a file), up
# to 15 s; fails with $1.
expect_clipboard() {
  local what=$1 deadline
  shift
  deadline=$(( $(now_ms) + $(scaled_ms 15000) ))
  while :; do
    timeout "$(scaled_s 10)" xclip -o -selection clipboard >"$work/clip" 2>/dev/null || : >"$work/clip"
    "$@" "$work/clip" && return 0
    if [ "$(now_ms)" -ge "$deadline" ]; then
      say "clipboard:"; sed 's/^/[e2e]   /' "$work/clip" >&2
      fail "$what"
    fi
    sleep 0.2
  done
}

# --- the reference --------------------------------------------------------------

# What the keystrokes below enter: Collision Angle 3, First 72, Last 76,
# Revolutions 20000, Threshold 2500.5; the other weights keep their defaults.
settings=(--first 72 --last 76 --revs 20000 --threshold 2500.5 --angle-weight 3)
"$scan" --format json "${settings[@]}" >"$work/expected.json" || fail "torvel-scan failed"
"$scan" --format json "${settings[@]}" --first 80 | cmp -s - "$work/expected.json" \
  && fail "the reference cannot tell the later First (80) apart; choose other values"

start_xvfb "$work" || fail "$xvfb_error"
say "Xvfb on display $DISPLAY"
LC_ALL=C.UTF-8 LANG=C.UTF-8 HOME="$work" QT_QPA_PLATFORM=xcb "$app" >"$work/app.log" 2>&1 &
app_pid=$!
main=$(wait_window "$MAIN_TITLE")
[ -n "$main" ] || fail "main window \"$MAIN_TITLE\" did not appear within 30 s"

# --- a Run, then the fields edited again ------------------------------------------

# The focus starts on "Help"; Tab order: Defaults, Run, Exit, Links, Angle,
# Time, Cycles, First, Last, Revs, Threshold, Help, Defaults, Run.
focus "$main"
keys Tab Tab Tab Tab Tab; retype 3   # Collision Angle
keys Tab Tab Tab;         retype 72  # First Untwisted Chain Length
keys Tab;                 retype 76
keys Tab;                 retype 20000
keys Tab;                 retype 2500.5
keys Tab Tab Tab space               # Help, Defaults, Run, press
results=$(wait_window "$RESULTS_TITLE")
[ -n "$results" ] || fail "no results window after Run"
ok "Run with typed settings opened results window $results"

# The calculator now holds First 80: the window must not take it.
focus "$main"
keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab; retype 80; keys Tab
ok "First Untwisted Chain Length changed to 80 after the Run"

# --- Save As: the JSON report under the offered name --------------------------------

focus "$results"
keys ctrl+s
dialog=$(wait_window "Save Results As")
[ -n "$dialog" ] || fail "Ctrl+S opened no \"Save Results As\" dialog"
# The name field has the focus, holding the offered name.
keys ctrl+a ctrl+c
expect_clipboard "the dialog offers torvel-72-76.csv" grep -qx 'torvel-72-76.csv'
ok "the dialog offers the name torvel-72-76.csv"
keys ctrl+a
typed "$work/saved.json"
keys Return
deadline=$(( $(now_ms) + $(scaled_ms 15000) ))
until [ -s "$work/saved.json" ]; do
  [ "$(now_ms)" -lt "$deadline" ] || fail "Save As wrote no $work/saved.json within 15 s"
  sleep 0.1
done
if ! cmp -s "$work/saved.json" "$work/expected.json"; then
  diff "$work/expected.json" "$work/saved.json" | head -20 >&2
  fail "the saved JSON report differs from torvel-scan's"
fi
ok "Save As .json wrote torvel-scan's report of the Run's settings byte for byte"

# --- Settings of This Table… ------------------------------------------------------

# F6 moves into the table, Shift+F10 opens its menu, T is the entry.
focus "$results"
keys F6 shift+F10
# The menu is a popup xdotool cannot wait for by name: give it its time.
sleep "$(awk -v ms="$(scaled_ms 500)" 'BEGIN { print ms / 1000 }')"
keys t
box=$(wait_window "Settings of This Table")
[ -n "$box" ] || fail "the menu's T opened no \"Settings of This Table\" box"
ok "Shift+F10 and T in the table opened \"Settings of This Table\""
keys Return
deadline=$(( $(now_ms) + $(scaled_ms 10000) ))
while [ -n "$(xdotool search --onlyvisible --name '^Settings of This Table$' 2>/dev/null)" ]; do
  [ "$(now_ms)" -lt "$deadline" ] || fail "Enter did not close the settings box"
  sleep 0.1
done
ok "Enter closed the box"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
say "all $step checks passed"
