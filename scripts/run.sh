#!/usr/bin/env bash
# Builds the program (optimised) and starts it. Needs a display; without one it starts under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target teska-decoder
program=build/release/app/teska-decoder
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: starting the program under Xvfb" >&2
  export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
  exec xvfb-run -a "$program" "$@"
fi
exec "$program" "$@"
