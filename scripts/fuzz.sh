#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every fuzzer for the given number of seconds each (default 20) from the seed corpus,
# with the frame dictionary. Build first: cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Whatever a fuzzer leaves in the temp directory, even when it crashes, goes with $work.
export TMPDIR="$work"
for fuzzer in build/fuzz/fuzz/fuzz_*; do
  [[ -x "$fuzzer" ]] || continue
  name="$(basename "$fuzzer")"
  mkdir -p "$work/$name"
  cp fuzz/corpus/* "$work/$name/"
  echo "== $name: ${seconds}s"
  "$fuzzer" -dict=fuzz/frames.dict -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/$name" 2>&1 | grep -E "^(stat::number_of_executed_units|Done)|ERROR|SUMMARY" || true
  if ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* >/dev/null 2>&1; then
    echo "$name found a failing input:" >&2
    mkdir -p build/fuzz/failing-inputs
    cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* build/fuzz/failing-inputs/ 2>/dev/null || true
    ls build/fuzz/failing-inputs >&2
    exit 1
  fi
done
