#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the programs (optimised) and shows a log decoded (the shipped sample unless one is named):
# in the window when there is a display, otherwise with teska-decode, which prints the counts and
# the files written.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
sample="${1:-examples/sample_pass.txt}"
cmake --preset release >/dev/null
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  cmake --build --preset release -j"$(nproc)" --target teska-decode
  echo "No display found: decoding $sample with teska-decode instead of opening the window"
  exec build/release/app/teska-decode "$sample"
fi
cmake --build --preset release -j"$(nproc)" --target teska-decoder
exec build/release/app/teska-decoder "$sample"
