# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that drive the real program on a screen of its own: a work folder
# removed at the end together with every process started, failing with a message, polling,
# an Xvfb screen with openbox as its window manager, and finding and answering windows.
#   source on_screen.sh TOOL...
# Exits 77 (skipped) when one of the tools is missing. A script may define on_failure, run
# before a failure ends it.

for tool in Xvfb openbox xdotool xprop timeout dbus-run-session pgrep pkill "$@"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

work="$(mktemp -d)"
pids=()
cleanup() {
  # A process's own children first: dbus-run-session leaves its bus daemon behind otherwise.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pkill -P "${pids[i]}" 2>/dev/null || true
    kill "${pids[i]}" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  if declare -F on_failure >/dev/null; then on_failure; fi
  exit 1
}

# Polls a condition every 0.1 s for up to 60 s.
wait_for() {
  local what="$1"
  shift
  for _ in $(seq 600); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for $what"
}

# An Xvfb screen of the size $1 (e.g. 1366x768) on a free display number, and openbox on it.
start_screen() {
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  wait_for "Xvfb" test -s "$work/display"
  export DISPLAY=":$(head -n1 "$work/display")"
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  openbox >"$work/openbox.log" 2>&1 &
  openbox_pid=$!
  pids+=("$openbox_pid")
  wait_for "openbox" window_manager_ready
}

# Whether openbox manages the screen; an openbox that ended fails the script with its words.
window_manager_ready() {
  if ! kill -0 "$openbox_pid" 2>/dev/null; then
    wait "$openbox_pid"
    fail "openbox ended with $? before managing the screen: $(cat "$work/openbox.log")"
  fi
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}

# The first visible window whose name matches $1, within 30 s. A search can fail with an X
# error when another window (a tooltip, a completion list) goes away under it: it is tried again.
find_window() {
  local found
  for _ in $(seq 300); do
    found="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)" || true
    if [[ -n "$found" ]]; then
      echo "$found"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Answers the file dialog titled $1 with the path $2. A dialog can take its first keys before
# its name box has the focus, and on a busy machine the name's completion list can open late
# and take the Return: while the dialog stays open and has the focus, the name is typed again.
answer_dialog() {
  local dialog
  dialog="$(find_window "^$1\$")" || fail "the dialog $1 did not appear"
  xdotool windowactivate --sync "$dialog"
  for i in $(seq 0 599); do
    if ((i % 30 == 0)) && { ((i == 0)) || [[ "$(xdotool getactivewindow 2>/dev/null)" == "$dialog" ]]; }; then
      xdotool key --clearmodifiers ctrl+a
      xdotool type --delay 2 "$2"
      xdotool key Return
    fi
    sleep 0.1
    [[ -n "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]] || return 0
  done
  fail "timed out waiting for the dialog $1 to close"
}
