#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the real program under Xvfb with a private session bus and accessibility bus,
# and drives it as a screen reader or an automation script does (accessibility_bus.py).
# Usage: accessibility_bus.sh PROGRAM LOG
# Exits 77 (skipped) only when a tool it needs is missing.
set -euo pipefail
program="$1"
log="$2"
here="$(cd "${0%/*}" && pwd)"

skip() {
  echo "SKIP: $1 (scripts/install-deps.sh installs it)"
  exit 77
}
command -v Xvfb >/dev/null || skip "Xvfb is missing"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is missing"
[[ -x /usr/libexec/at-spi-bus-launcher ]] || skip "at-spi2-core is missing"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is missing"

work="$(mktemp -d)"
xvfb=""
cleanup() {
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime"
# A copy, so that the report and exports are written beside it and not into the source tree.
cp "$log" "$work/sample.txt"

# The server picks a free display itself and writes its number: no race with other servers.
# Without -noreset it restarts whenever its last client leaves, refusing whoever connects then.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
[[ -s "$work/display" ]] || { cat "$work/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }

export DISPLAY=":$(head -n1 "$work/display")"
export XDG_RUNTIME_DIR="$work/runtime"
export HOME="$work"
dbus-run-session -- /usr/bin/python3 "$here/accessibility_bus.py" "$program" "$work/sample.txt"
