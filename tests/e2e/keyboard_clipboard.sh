#!/usr/bin/env bash
# End-to-end test of the calculator as a user drives it: the real program on
# a private X server (Xvfb), real keystrokes (xdotool, XTEST), the clipboard
# read by another process (xclip) and compared byte for byte with the table
# torvel-scan prints for the same settings.
#
#   keyboard_clipboard.sh <TorvelAngle> <torvel-scan>
#
# Every wait has a deadline, so a fault makes the test fail, never hang; the
# deadlines are stretched to the build and the machine's load (xvfb.sh).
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
for tool in Xvfb xdotool xclip xwininfo cmp timeout; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  fail "missing tools: ${missing[*]} (scripts/test.sh installs them: Debian xvfb xdotool xclip x11-utils)"
fi
[ -x "$app" ] || fail "program not found: $app"
[ -x "$scan" ] || fail "torvel-scan not found: $scan"

work=$(mktemp -d "${TMPDIR:-/tmp}/torvel-e2e.XXXXXX")
xvfb_pid=""
app_pid=""
holder_pid=""

cleanup() {
  stop_process "$app_pid" "$holder_pid" "$xvfb_pid"
  if [ -s "$work/app.log" ]; then
    say "program output:"
    sed 's/^/[e2e]   /' "$work/app.log"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- helpers ----------------------------------------------------------------

# now in milliseconds, for deadlines
now_ms() { date +%s%3N; }

# Visible top-level windows with exactly this title, one id a line.
windows_named() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | sort -n
}

window_exists() { xwininfo -id "$1" >/dev/null 2>&1; }

focus() {
  timeout "$(scaled_s 10)" xdotool windowfocus --sync "$1" >/dev/null 2>&1 \
    || fail "could not give the focus to window $1"
}

keys() { xdotool key --delay 40 "$@" || fail "xdotool key $*"; }

# Replaces the whole text of the focused field with $1: the caret to the end,
# the text selected back to the start, the new text typed over it.
retype() {
  keys End shift+Home
  xdotool type --delay 40 "$1" || fail "xdotool type $1"
}

# Waits (up to 30 s) for a results window that is not in the list $1 and
# prints its id.
wait_new_results_window() {
  local before=$1 deadline id
  deadline=$(( $(now_ms) + $(scaled_ms 30000) ))
  while [ "$(now_ms)" -lt "$deadline" ]; do
    for id in $(windows_named "$RESULTS_TITLE"); do
      if ! grep -qx "$id" <<<"$before"; then
        echo "$id"
        return 0
      fi
    done
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended while a results window was awaited"
    sleep 0.1
  done
  return 1
}

# Visible windows of the program, menus included, one id a line.
program_windows() {
  xdotool search --onlyvisible --class '^torvel-chain-calculator$' 2>/dev/null | sort -n
}

# Presses the keys $2... and waits (up to 10 s) for a window of the program
# that was not there before (a menu); fails with $1.
keys_open_menu() {
  local what=$1 before deadline
  shift
  before=$(program_windows | wc -l)
  keys "$@"
  deadline=$(( $(now_ms) + $(scaled_ms 10000) ))
  until [ "$(program_windows | wc -l)" -gt "$before" ]; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "$what opened no menu within $(scaled_s 10) s"
    sleep 0.05
  done
}

# Reads the clipboard (as another X client) until it equals file $1, up to
# 15 s. On failure shows the first difference.
expect_clipboard() {
  local expected=$1 what=$2 deadline
  deadline=$(( $(now_ms) + $(scaled_ms 15000) ))
  while :; do
    timeout "$(scaled_s 10)" xclip -o -selection clipboard >"$work/clip" 2>/dev/null || : >"$work/clip"
    cmp -s "$work/clip" "$expected" && break
    if [ "$(now_ms)" -ge "$deadline" ]; then
      say "clipboard ($(wc -c <"$work/clip") bytes) differs from torvel-scan ($(wc -c <"$expected") bytes):"
      cmp "$work/clip" "$expected" >&2
      diff <(cat -A "$expected") <(cat -A "$work/clip") | head -20 >&2
      fail "$what"
    fi
    sleep 0.2
  done
  ok "$what: clipboard equals torvel-scan byte for byte ($(wc -l <"$expected") lines, $(wc -c <"$expected") bytes)"
}

# --- reference tables ---------------------------------------------------------

# First Run: the window's defaults.
"$scan" --crlf >"$work/expected1" || fail "torvel-scan (defaults) failed"

# Second Run: what the keystrokes below enter, after the clamps:
#   Links "9" -> 4 (allowed 0..4), Angle 0, Time 1, Cycles 0,
#   First "2" -> 4 (allowed 4..1200), Last 60, Revs 20000, Threshold 2500.5.
settings2=(--first 4 --last 60 --revs 20000 --threshold 2500.5
           --links-weight 4 --angle-weight 0 --time-weight 1 --cycles-weight 0)
"$scan" --crlf "${settings2[@]}" >"$work/expected2" || fail "torvel-scan (second settings) failed"

# The comparison must be able to tell these settings from near misses: each
# of the following differs from expected2 in one setting only.
near_misses=(
  "--first 5"            # First not clamped to its minimum
  "--links-weight 3"     # Links clamped to something else
  "--threshold 1000"     # Threshold left at its default
  "--threshold 25005"    # decimal point lost
  "--time-weight 2"      # Time left at its default
)
for miss in "${near_misses[@]}"; do
  # shellcheck disable=SC2086
  "$scan" --crlf "${settings2[@]}" $miss >"$work/miss" || fail "torvel-scan $miss failed"
  cmp -s "$work/miss" "$work/expected2" && fail "reference cannot tell '$miss' apart; choose other values"
done
cmp -s "$work/expected1" "$work/expected2" && fail "both reference tables are equal; choose other values"
say "reference tables: defaults $(wc -l <"$work/expected1") lines, second settings $(wc -l <"$work/expected2") lines"

# --- X server -------------------------------------------------------------------

start_xvfb "$work" || fail "$xvfb_error"
say "Xvfb on display $DISPLAY"

# Some text of another program on the clipboard before the first copy; the
# copy must replace it.
printf 'text of another program' | xclip -quiet -selection clipboard >/dev/null 2>&1 &
holder_pid=$!

# --- start ----------------------------------------------------------------------

# "." as decimal separator for the Threshold field.
LC_ALL=C.UTF-8 LANG=C.UTF-8 QT_QPA_PLATFORM=xcb "$app" >"$work/app.log" 2>&1 &
app_pid=$!

main=$(timeout "$(scaled_s 30)" xdotool search --sync --onlyvisible --name "^$MAIN_TITLE\$" | head -n 1)
[ -n "$main" ] || fail "main window \"$MAIN_TITLE\" did not appear within $(scaled_s 30) s"
ok "main window \"$MAIN_TITLE\" shown (window $main)"
[ -z "$(windows_named "$RESULTS_TITLE")" ] || fail "a results window is open before any Run"

# --- first Run: defaults --------------------------------------------------------

# The focus starts on "Help": Tab, Tab reaches "Run", Space presses it.
focus "$main"
keys Tab Tab space
r1=$(wait_new_results_window "") || fail "no results window after Tab Tab Space from the start (focus not on Help, or Run not reached)"
ok "Tab, Tab, Space from the start pressed \"Run\": results window $r1"

# "Copy to Clipboard" has the focus when the window is shown; Space presses it.
focus "$r1"
keys space
expect_clipboard "$work/expected1" "first Run with the defaults"
if kill -0 "$holder_pid" 2>/dev/null; then
  fail "the previous clipboard owner still holds the clipboard"
fi
holder_pid=""

# --- second Run: typed values, two of them clamped --------------------------------

# Back in the main window the focus is where it was: on "Run".
# Tab order from there: Exit, Links, Angle, Time, Cycles, First, Last, Revs,
# Threshold, Help, Defaults, Run.
focus "$main"
keys Tab Tab;  retype 9        # Links in Untwisted Chain, above 4
keys Tab;      retype 0        # Collision Angle
keys Tab;      retype 1        # Elapsed Time Between Contact
keys Tab;      retype 0        # Torvel Revolutions Between Contact
keys Tab;      retype 2        # First Untwisted Chain Length, below 4
keys Tab;      retype 60       # Last Untwisted Chain Length
keys Tab;      retype 20000    # Revolutions Test Count
keys Tab;      retype 2500.5   # Threshold Collision Angle (x10^-8)
keys Tab Tab Tab space         # Help, Defaults, Run, press
r2=$(wait_new_results_window "$r1") || fail "no second results window after typing the values and pressing Run"
ok "second \"Run\" opened another results window: $r2"

window_exists "$r1" || fail "the first results window vanished on the second Run"
open=$(windows_named "$RESULTS_TITLE" | wc -l)
[ "$open" -eq 2 ] || fail "expected 2 results windows open, found $open"
ok "two Runs, two results windows open"

focus "$r2"
keys space
expect_clipboard "$work/expected2" "second Run with typed values (Links 9 -> 4, First 2 -> 4)"

# --- the table from the keyboard ---------------------------------------------------

# F6 moves from "Copy to Clipboard" into the table, at its first result's
# Twisted cell; Shift with the arrows selects, Ctrl+C copies the selection as
# tab-separated lines.
awk -F'\t' 'NR == 2 || NR == 3 { printf "%s\t%s\r\n", $2, $3 }' "$work/expected2" >"$work/selection"
awk -F'\t' 'NR == 3 { printf "%s\r\n", $2 }' "$work/expected2" >"$work/cell"
focus "$r2"
keys F6 shift+Down shift+Right ctrl+c
expect_clipboard "$work/selection" "F6 into the table, Shift+Down, Shift+Right, Ctrl+C: two rows of two cells"
# Ctrl+Shift+C copies them labelled: their headers above, their chain lengths
# before them, the Normal header in the corner.
awk -F'\t' 'NR <= 3 { printf "%s\t%s\t%s\r\n", $1, $2, $3 }' "$work/expected2" >"$work/labelled"
keys ctrl+shift+c
expect_clipboard "$work/labelled" "Ctrl+Shift+C: the two rows of two cells with their headers and chain lengths"
# F6 goes back to the button it came from; Space presses it.
keys F6 space
expect_clipboard "$work/expected2" "F6 back to \"Copy to Clipboard\" and Space: the whole table"
# The menu key opens the table's menu at the current cell; C is its Copy.
keys F6 Home
keys_open_menu "the menu key" Menu
keys c
expect_clipboard "$work/cell" "Home, then the menu key and C (Copy): the current cell"
# Shift+F10 opens it too; A is its Select All, which takes the whole table.
keys_open_menu "Shift+F10" shift+F10
keys a ctrl+c
expect_clipboard "$work/expected2" "Shift+F10, A (Select All), Ctrl+C: the whole table"
keys F6

# Each window copies its own table: the first one still holds the defaults.
focus "$r1"
keys space
expect_clipboard "$work/expected1" "first results window copied again after the second Run"

# --- Exit on one results window ---------------------------------------------------

# The focus is on "Copy to Clipboard"; Tab moves to "Exit".
focus "$r1"
keys Tab space
deadline=$(( $(now_ms) + $(scaled_ms 15000) ))
while window_exists "$r1"; do
  [ "$(now_ms)" -lt "$deadline" ] || fail "\"Exit\" did not close the first results window within $(scaled_s 15) s"
  sleep 0.1
done
ok "\"Exit\" closed the first results window"

kill -0 "$app_pid" 2>/dev/null || fail "the program ended with the first results window"
grep -qx "$main" <<<"$(windows_named "$MAIN_TITLE")" || fail "the main window is gone after a results window's Exit"
grep -qx "$r2" <<<"$(windows_named "$RESULTS_TITLE")" || fail "the second results window is gone after the first one's Exit"
focus "$r2"
keys space
expect_clipboard "$work/expected2" "second results window still open and working"

# --- closing the main window ends the program ---------------------------------------

# The main window's focus is still on "Run"; Tab moves to "Exit".
focus "$main"
keys Tab space
deadline=$(( $(now_ms) + $(scaled_ms 20000) ))
while kill -0 "$app_pid" 2>/dev/null; do
  [ "$(now_ms)" -lt "$deadline" ] || fail "the program did not end within $(scaled_s 20) s of the main window's \"Exit\""
  sleep 0.1
done
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
window_exists "$r2" && fail "the second results window outlived the program"
ok "main window's \"Exit\" ended the program (status 0) and took the open results window with it"

say "all $step checks passed"
