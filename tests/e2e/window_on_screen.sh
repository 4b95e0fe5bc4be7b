#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program under a real window manager (openbox on Xvfb): the window lies on a
# 1366x768 screen with its frame, asks for no minimise or maximise button, opens a log
# through the real file dialog (Ctrl+O), steps frames by keyboard and writes its files,
# then ends with Ctrl+Q.
#   window_on_screen.sh PROGRAM LOG
# TESKA_E2E_SCREEN sets another screen size (e.g. 1920x1080); TESKA_E2E_SCREENSHOTS names
# a folder for a picture of the screen with the log loaded.
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
program="$1"
sample="$2"
screen="${TESKA_E2E_SCREEN:-1366x768}"
screen_width="${screen%x*}"
screen_height="${screen#*x}"

on_failure() {
  if [[ -n "${geometry:-}" ]]; then echo "the window's frame last seen: $geometry" >&2; fi
}
source "$(dirname "$0")/on_screen.sh" xwininfo
start_screen "$screen"

mkdir "$work/logs"
log="$work/logs/pass.txt"
cp "$sample" "$log"

# A private session bus of its own, so that nothing depends on the machine's bus or on
# libdbus starting one; dbus-run-session ends with the program's exit status.
dbus-run-session -- "$program" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
window="$(timeout 30 xdotool search --sync --onlyvisible --name '^TESKA-5 \(VORLAN\) Telemetry Decoder$' | head -n1)"
[[ -n "$window" ]] || fail "the main window did not appear"

# The window asks for no minimise and no maximise (Motif hints: functions and decorations).
read -r _ _ functions decorations _ < <(xprop -id "$window" _MOTIF_WM_HINTS | tr -d ',' | sed 's/.*= //' |
  awk '{print "hints", $1, $2, $3, $4}')
((functions & 0x18)) && fail "the window asks for minimise or maximise functions ($functions)"
((decorations & 0x60)) && fail "the window asks for minimise or maximise buttons ($decorations)"
xprop -id "$window" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE && fail "the window can be maximised"

# The whole frame lies on the screen once the window manager has framed it.
frame_on_screen() {
  local extents
  extents="$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',')"
  [[ -n "$extents" ]] || return 1
  read -r left right top bottom <<<"$extents"
  eval "$(xwininfo -id "$window" | awk -F: '
    /Absolute upper-left X/ {print "x=" $2+0} /Absolute upper-left Y/ {print "y=" $2+0}
    /Width/ {print "width=" $2+0} /Height/ {print "height=" $2+0}')"
  geometry="frame ${left},${top} to ${right},${bottom} around ${width}x${height} at ${x},${y}"
  ((x - left >= 0 && y - top >= 0 && x + width + right <= screen_width && y + height + bottom <= screen_height))
}
# A screen that holds the whole window shows it centred; a smaller one at its top-left. The
# program moves its window once shown, so the frame may first lie elsewhere on the screen.
centred_on_screen() {
  frame_on_screen || return 1
  local frame_width=$((width + left + right)) frame_height=$((height + top + bottom))
  if ((frame_width < screen_width && frame_height < screen_height)); then
    ((2 * (x - left) - (screen_width - frame_width) <= 2 && (screen_width - frame_width) - 2 * (x - left) <= 2)) &&
      ((2 * (y - top) - (screen_height - frame_height) <= 2 && (screen_height - frame_height) - 2 * (y - top) <= 2))
  else
    ((x - left == 0 && y - top == 0))
  fi
}
wait_for "the window's frame to lie on the ${screen} screen, centred or at its top-left" centred_on_screen
echo "on screen: $geometry"

# File/Open by its shortcut, through the real file dialog.
xdotool windowactivate --sync "$window"
xdotool key --clearmodifiers ctrl+o
answer_dialog Open "$log"

report="$work/logs/pass.info"
export_syst="$work/logs/pass_syst.csv"
wait_for "the report and the SYST export" test -s "$report" -a -s "$export_syst"

# Frame steps by keyboard: each shows another SYST frame and replaces the report. A log
# opened gives the focus to the frame scroll bar, so the frame keys work at once.
xdotool windowactivate --sync "$window"
first="$(md5sum <"$report")"
xdotool key --clearmodifiers Next
wait_for "Page Down to show the next frame" sh -c "[ \"\$(md5sum <'$report')\" != '$first' ]"
second="$(md5sum <"$report")"
xdotool key --clearmodifiers End
wait_for "End to show the last frame" sh -c "[ \"\$(md5sum <'$report')\" != '$second' ]"
frame_on_screen || fail "the window left the screen: $geometry"

if [[ -n "${TESKA_E2E_SCREENSHOTS:-}" ]] && command -v import >/dev/null 2>&1; then
  mkdir -p "$TESKA_E2E_SCREENSHOTS"
  xdotool key --clearmodifiers Home
  sleep 0.5
  import -window root "$TESKA_E2E_SCREENSHOTS/window_${screen}.png"
  echo "screenshot: $TESKA_E2E_SCREENSHOTS/window_${screen}.png"
fi

# Exit by its shortcut ends the program at once, with success.
xdotool key --clearmodifiers ctrl+q
wait_for "the program to end" sh -c "! kill -0 $program_pid 2>/dev/null"
status=0
wait "$program_pid" || status=$?
((status == 0)) || fail "the program ended with $status: $(cat "$work/program.log")"
echo "PASSED: opened, stepped and wrote $(basename "$report") and $(basename "$export_syst") on a ${screen} screen"
