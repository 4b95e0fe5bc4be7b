#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program under a real window manager (openbox on Xvfb), driven through its menus
# by keyboard: File/Open a pass, File/Open Archive... a new archive, Add to Archive, Archive
# Every Load and two more passes, File/Mission..., two channels ticked (Battery Voltage and
# Battery Current), and the trend saved as PNG through its save dialog (Ctrl+S). The mission
# window is checked to open on the screen; the PNG to be a picture of twice the plot's pixels;
# the archive to hold the three passes.
#   mission_on_screen.sh PROGRAM ARCHIVE_PROGRAM
# TESKA_E2E_SCREENSHOTS names a folder for the saved PNG and a picture of the mission window.
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
program="$1"
archive_program="$2"
screen="${TESKA_E2E_SCREEN:-1600x1000}"

on_failure() {
  if [[ -n "${TESKA_E2E_SCREENSHOTS:-}" ]] && command -v import >/dev/null 2>&1; then
    import -window root "$TESKA_E2E_SCREENSHOTS/mission_failure.png" 2>/dev/null || true
  fi
  if [[ -f "$work/program.log" ]]; then cat "$work/program.log" >&2; fi
}
source "$(dirname "$0")/on_screen.sh" python3
# The archive remembered for the next start goes into settings of this run alone.
export XDG_CONFIG_HOME="$work/config"
export LC_ALL=C.UTF-8
start_screen "$screen"

# Three passes an hour apart, a SYST frame a minute with two MEMS frames between; the
# battery's voltage rises and its current falls through each pass.
mkdir "$work/logs"
python3 - "$work/logs" <<'PY'
import sys
folder = sys.argv[1]
for p in range(3):
    with open(f"{folder}/pass{p + 1}.txt", "w", newline="") as log:
        for i in range(15):
            t = 1000 + 5400 * p + 60 * i
            clock = 9 * 3600 + 5400 * p + 60 * i
            stamp = f"2026-12-13 {clock // 3600:02d}:{clock // 60 % 60:02d}:{clock % 60:02d}.250 UTC "
            voltage = 0x0C00 + 24 * i + 8 * p
            current = 0x0500 - 40 * i + 30 * p
            log.write(f"{stamp}DATA SYST {t} 2 14 60 1 1A40 01F4 1980 0200 1900 0000 1880 0000 1800 0000 "
                      f"FF00 0000 0 {voltage:04X} 0800 {current:04X}\r\n")
            for m in (1, 2):
                log.write(f"{stamp}DATA MEMS {t + 20 * m} 0.{10 + i} -0.25 0.1 25.1 25.3 25.0 2.45 2.51 3.30 "
                          f"0.1 -0.2 0.05 24.9 25.0 25.2 2.50 21.5 -3.2 40.1\r\n")
PY
archive="$work/mission.teska"
png="$work/trend.png"

dbus-run-session -- "$program" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
window="$(find_window '^TESKA-5 \(VORLAN\) Telemetry Decoder$')" || fail "the main window did not appear"

# Whether the archive holds these SYST and MEMS frames ("15 30"), as teska-archive check counts them.
archived() {
  [[ "$("$archive_program" check "$archive" 2>/dev/null | sed -n 's/.*; \([0-9]*\) SYST, \([0-9]*\) MEMS.*/\1 \2/p')" == "$1" ]]
}

xdotool windowactivate --sync "$window"
xdotool key --clearmodifiers ctrl+o
answer_dialog Open "$work/logs/pass1.txt"
wait_for "the first pass's report" test -s "$work/logs/pass1.info"

xdotool windowactivate --sync "$window"
xdotool key --clearmodifiers ctrl+shift+o
answer_dialog "Open Archive" "$archive"
wait_for "the archive to be created" test -s "$archive"

# How many windows of the program are shown (a menu's popup is one of them), and whether
# that is more than, or at most, $1. The program is found by its process, not by a window,
# since a window may go away under a search; such a search is tried again.
program_windows() {
  local pid listed
  pid="$(pgrep -n -P "$program_pid" -x "$(basename "$program" | cut -c1-15)")" || return 1
  for _ in $(seq 20); do
    if listed="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null)"; then
      echo "$listed" | grep -c .
      return 0
    fi
    sleep 0.05
  done
  return 1
}
more_windows_than() { local n; n="$(program_windows)" && ((n > $1)); }
at_most_windows() { local n; n="$(program_windows)" && ((n <= $1)); }

# Chooses the File menu's item with the access key $1. The key is pressed only once the menu's
# popup stands, and the menu is waited for to close: on a busy machine a key pressed before the
# popup opens goes to the main window and is lost.
choose_from_file_menu() {
  local before
  window="$(find_window '^TESKA-5 \(VORLAN\) Telemetry Decoder$')" || fail "the main window is gone"
  xdotool windowactivate --sync "$window"
  before="$(program_windows)" || fail "the program's windows cannot be counted"
  xdotool key --clearmodifiers alt+f
  wait_for "the File menu to open" more_windows_than "$before"
  xdotool key --clearmodifiers "$1"
  wait_for "the File menu to close" at_most_windows "$before"
}

# File/Add to Archive, then File/Archive Every Load, by their access keys.
choose_from_file_menu t
wait_for "the first pass in the archive" archived "15 30"
choose_from_file_menu e
for pass in 2 3; do
  xdotool windowactivate --sync "$window"
  xdotool key --clearmodifiers ctrl+o
  answer_dialog Open "$work/logs/pass$pass.txt"
  wait_for "pass $pass in the archive" archived "$((15 * pass)) $((30 * pass))"
done

# File/Mission..., then Battery Voltage and Battery Current ticked in the channel list
# (Alt+C): the first found by typing, the other two rows below it, each ticked with Space.
xdotool windowactivate --sync "$window"
xdotool key --clearmodifiers ctrl+m
mission="$(find_window '^Mission: mission.teska$')" || fail "the mission window did not appear"
# It stands on the screen, its frame and status line within it, once the window manager has
# framed it.
on_the_screen() {
  local X Y WIDTH HEIGHT WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$mission")"
  ((X >= 0 && Y >= 0 && X + WIDTH <= ${screen%x*} && Y + HEIGHT <= ${screen#*x}))
}
wait_for "the mission window on the ${screen} screen" on_the_screen
# Where there is no room for it beside the main window it takes its least size: the operator
# makes it as large as the picture below needs, as one would to look at a trend.
xdotool windowsize --sync "$mission" 1180 780
xdotool windowactivate --sync "$mission"
sleep 0.5
xdotool key --clearmodifiers alt+c
sleep 0.3
xdotool type --delay 40 "Battery"
sleep 0.6
xdotool key --clearmodifiers space
sleep 0.3
xdotool key --clearmodifiers Down Down space
sleep 0.5

# A picture of the mission window as the operator sees it, for the README.
if [[ -n "${TESKA_E2E_SCREENSHOTS:-}" ]] && command -v import >/dev/null 2>&1; then
  mkdir -p "$TESKA_E2E_SCREENSHOTS"
  xdotool windowmove --sync "$mission" 0 0
  xdotool windowactivate --sync "$mission"
  # Every pass chosen in the logs table (its first row clicked, its third Shift+clicked), so
  # that the pass summary beside it is filled.
  xdotool mousemove --sync --window "$mission" 60 100 click 1
  xdotool keydown shift mousemove --sync --window "$mission" 60 160 click 1 keyup shift
  xdotool mousemove --sync --window "$mission" 744 500
  sleep 1
  import -window "$mission" "$TESKA_E2E_SCREENSHOTS/mission_window.png"
  echo "picture: $TESKA_E2E_SCREENSHOTS/mission_window.png"
fi

xdotool key --clearmodifiers ctrl+s
answer_dialog "Save as PNG" "$png"
wait_for "the PNG" test -s "$png"
# The picture read back pixel by pixel: both channels' colours are in it, drawn as lines.
read -r width height voltage current < <(python3 "$(dirname "$0")/png_colours.py" "$png" 31,119,180 214,39,40) ||
  fail "the PNG cannot be read"
echo "PNG of ${width}x${height} pixels: ${voltage} pixels of Battery Voltage's colour, ${current} of Battery Current's"
((width >= 800 && height >= 400)) || fail "the PNG has only ${width}x${height} pixels"
((voltage > 200 && current > 200)) || fail "the PNG does not show both channels"
if [[ -n "${TESKA_E2E_SCREENSHOTS:-}" ]]; then cp "$png" "$TESKA_E2E_SCREENSHOTS/mission_trend.png"; fi

# Exit from the main window ends the program, the mission window with it.
xdotool windowactivate --sync "$window"
xdotool key --clearmodifiers ctrl+q
wait_for "the program to end" sh -c "! kill -0 $program_pid 2>/dev/null"
status=0
wait "$program_pid" || status=$?
((status == 0)) || fail "the program ended with $status"
echo "PASSED: three passes archived through the menus, a two-channel trend saved as $(basename "$png")"
