#!/usr/bin/env bash
# The installed program started as a user starts it, through the command in
# bin/ from another working directory, on a private X server (Xvfb): it opens
# its window whatever Qt options it is given, its window class matches the
# desktop entry, and F1 in a field opens that field's help topic from the
# help file in the program's own folder. Then, with the help file taken away,
# F1 says which file it missed: the one beside the real executable.
#
#   installed_help.sh <build-dir>
#
# Every wait has a deadline, so a fault makes the test fail, never hang; the
# deadlines are stretched to the build and the machine's load (xvfb.sh).
set -uo pipefail
build=${1:?usage: $0 <build-dir>}
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=../e2e/xvfb.sh
source "$(dirname "$0")/../e2e/xvfb.sh"
need_tools cmake Xvfb xdotool xclip xprop timeout

MAIN_TITLE='Torvel Chain Calculator'
HELP_TITLE='Torvel Chain Calculator Help'

prefix="$work/prefix"
install_into "$build" "$prefix"
private="$prefix/lib/torvel-chain-calculator"

xvfb_pid=""
app_pid=""
stop_processes() {
  stop_process "$app_pid" "$xvfb_pid"
  if [ -s "$work/app.log" ]; then
    say "program output:"
    sed 's/^/[install]   /' "$work/app.log"
  fi
}
cleanup_hooks+=(stop_processes)

now_ms() { date +%s%3N; }
keys() { xdotool key --delay 40 "$@" || fail "xdotool key $*"; }
focus() {
  timeout "$(scaled_s 10)" xdotool windowfocus --sync "$1" >/dev/null 2>&1 || fail "could not give the focus to window $1"
}
wait_window() {  # wait_window TITLE: the id of a visible window with that title
  timeout "$(scaled_s 30)" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}

start_xvfb "$work" || fail "$xvfb_error"
say "Xvfb on display $DISPLAY"

# Starts the installed command from / with options Qt would obey if it saw
# them: another platform (the program would fail to start), another window
# title, and plain words.
start_program() {
  (cd / && LC_ALL=C.UTF-8 LANG=C.UTF-8 QT_QPA_PLATFORM=xcb exec "$prefix/bin/torvel-chain-calculator" \
    -platform no-such-platform -qwindowtitle 'Not The Title' -reverse some words) >"$work/app.log" 2>&1 &
  app_pid=$!
  main=$(wait_window "$MAIN_TITLE")
  [ -n "$main" ] || fail "main window \"$MAIN_TITLE\" did not appear within $(scaled_s 30) s"
}

# F1 in the "Links in Untwisted Chain" field (Tab 4 times from "Help"), then
# the text of the help window's topic, copied from it through the clipboard.
help_text_after_f1() {
  focus "$main"
  keys Tab Tab Tab Tab F1
  help=$(wait_window "$HELP_TITLE")
  [ -n "$help" ] || fail "no help window \"$HELP_TITLE\" within $(scaled_s 30) s of F1"
  focus "$help"
  : >"$work/help.txt"
  local deadline=$(( $(now_ms) + $(scaled_ms 15000) ))
  while [ ! -s "$work/help.txt" ]; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "could not copy the help window's text within $(scaled_s 15) s"
    # The topic pane takes the focus from the contents on Tab.
    keys Tab ctrl+a ctrl+c
    timeout "$(scaled_s 10)" xclip -o -selection clipboard >"$work/help.txt" 2>/dev/null || : >"$work/help.txt"
    grep -q . "$work/help.txt" || { : >"$work/help.txt"; sleep 0.3; }
  done
}

stop_program() {
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=""
}

# --- with the help file in place ---------------------------------------------------
start_program
ok "installed command started from / shows \"$MAIN_TITLE\": Qt's options and other words were ignored"

desktop_class=$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/org.torvel.ChainCalculator.desktop")
wm_class=$(xprop -id "$main" WM_CLASS | sed -n 's/.*, "\(.*\)"$/\1/p')
[ -n "$wm_class" ] && [ "$wm_class" = "$desktop_class" ] \
  || fail "window class '$wm_class' differs from the desktop entry's StartupWMClass '$desktop_class'"
ok "window class $wm_class matches the desktop entry"

help_text_after_f1
grep -q "Links in Untwisted Chain" "$work/help.txt" && grep -q "0 to 4" "$work/help.txt" \
  || { cat "$work/help.txt" >&2; fail "F1 in \"Links in Untwisted Chain\" did not show its topic"; }
ok "F1 in \"Links in Untwisted Chain\" opened its topic from the installed help file"
stop_program

# --- without it --------------------------------------------------------------------------
rm "$private/TorvelAngleHelp.chm"
start_program
help_text_after_f1
grep -q "could not be opened" "$work/help.txt" && grep -qF "$private/TorvelAngleHelp.chm" "$work/help.txt" \
  || { cat "$work/help.txt" >&2; fail "without its help file F1 did not name $private/TorvelAngleHelp.chm"; }
ok "without the help file F1 names the one it looked for: beside the real executable, not in bin/"
stop_program

say "all $step checks passed"
