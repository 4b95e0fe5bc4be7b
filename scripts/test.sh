#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds everything and runs every test: a format check, a short smoke run of each fuzzer, all unit
# and window tests under AddressSanitizer and UndefinedBehaviorSanitizer, then the Debian package:
# built, checked by lintian, installed on this machine, tried, and removed again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="$(nproc)"

echo "== format check"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== licence check"
unlicensed="$(git ls-files '*.cpp' '*.h' '*.sh' '*.py' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' |
  xargs grep -L 'SPDX-License-Identifier: GPL-3.0-or-later' || true)"
if [[ -n "$unlicensed" ]]; then
  echo "source files without the SPDX line \"SPDX-License-Identifier: GPL-3.0-or-later\":" >&2
  echo "$unlicensed" >&2
  exit 1
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"
scripts/fuzz.sh "${FUZZ_SECONDS:-20}"

cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"

echo "== Debian package"
scripts/package.sh
scripts/test-package.sh
