#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian package that scripts/package.sh built on this machine, checks both
# programs as installed, then removes it and every package it pulled in, so the machine
# stays as it was.
set -euo pipefail
cd "$(dirname "$0")/.."
deb="$(realpath build/package/teska-decoder_*.deb)"
if dpkg-query -W -f='${Status}' teska-decoder 2>/dev/null | grep -q "install ok installed"; then
  echo "teska-decoder is installed already; the package test leaves that installation alone" >&2
  exit 1
fi
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y "$@"; }

work="$(mktemp -d)"
window_pid=""
dpkg-query -W -f='${Package}\n' | sort >"$work/before"
cleanup() {
  [[ -n "$window_pid" ]] && kill "$window_pid" 2>/dev/null || true
  apt_get remove --purge teska-decoder >/dev/null || true
  dpkg-query -W -f='${Package}\n' | sort >"$work/after"
  mapfile -t pulled < <(comm -13 "$work/before" "$work/after")
  if ((${#pulled[@]})); then apt_get remove --purge "${pulled[@]}" >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== installing $deb"
apt_get install --no-install-recommends "$deb" >/dev/null
for file in /usr/bin/teska-decoder /usr/bin/teska-decode /usr/share/applications/teska-decoder.desktop \
  /usr/share/icons/hicolor/scalable/apps/teska-decoder.svg /usr/share/icons/hicolor/48x48/apps/teska-decoder.png \
  /usr/share/man/man1/teska-decode.1.gz /usr/share/man/man1/teska-decoder.1.gz /usr/share/doc/teska-decoder/copyright; do
  [[ -f "$file" ]] || { echo "missing from the package: $file" >&2; exit 1; }
done

teska-decode --version
mkdir "$work/cli" "$work/window" "$work/xdg"
chmod 700 "$work/xdg"
cp examples/sample_pass.txt "$work/cli/"
cp examples/sample_pass.txt "$work/window/"
teska-decode "$work/cli/sample_pass.txt"

# The installed window opens the same log from its command line and writes the same files.
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/xdg" teska-decoder "$work/window/sample_pass.txt" &
window_pid=$!
for _ in $(seq 600); do
  [[ -f "$work/window/sample_pass_syst.csv" ]] && break
  kill -0 "$window_pid" 2>/dev/null || { echo "the installed window ended early" >&2; exit 1; }
  sleep 0.1
done
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
window_pid=""
for file in sample_pass.info sample_pass_syst.csv; do
  cmp "$work/window/$file" "$work/cli/$file"
done
echo "== the installed programs decode the sample log alike"
