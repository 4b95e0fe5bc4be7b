#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of both programs (build/package/teska-decoder_<version>_<arch>.deb)
# and checks it with lintian: an error fails, warnings are shown.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset package >/dev/null
cmake --build --preset package -j"$(nproc)"
rm -f build/package/teska-decoder_*.deb
(cd build/package && cpack -G DEB >/dev/null)
deb="$(echo build/package/teska-decoder_*.deb)"
echo "== lintian $deb"
lintian --fail-on error --info "$deb"
echo "$deb"
