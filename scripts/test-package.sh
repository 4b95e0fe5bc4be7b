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
helper_pids=()
dpkg-query -W -f='${Package}\n' | sort >"$work/before"
cleanup() {
  [[ -n "$window_pid" ]] && kill "$window_pid" 2>/dev/null || true
  for pid in "${helper_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  apt_get remove --purge teska-decoder >/dev/null || true
  dpkg-query -W -f='${Package}\n' | sort >"$work/after"
  mapfile -t pulled < <(comm -13 "$work/before" "$work/after")
  if ((${#pulled[@]})); then apt_get remove --purge "${pulled[@]}" >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# An upgrade from a version that wrote pasted text's files into /usr/bin removes exactly those:
# a stand-in for such a version is installed first, with the files it would have left.
echo "== upgrading from a version that wrote under /usr/bin"
mkdir -p "$work/old/DEBIAN"
cat >"$work/old/DEBIAN/control" <<CONTROL
Package: teska-decoder
Version: 1.0.1
Architecture: $(dpkg --print-architecture)
Maintainer: TESKA-5 ground station software team <ground-software@teska.example.org>
Description: stand-in for the version that wrote pasted text's files beside itself
CONTROL
dpkg-deb --root-owner-group --build "$work/old" "$work/old.deb" >/dev/null
apt_get install --no-install-recommends "$work/old.deb" >/dev/null
left_behind=(/usr/bin/temp.info /usr/bin/temp_syst.csv /usr/bin/temp_mems.csv)
for file in "${left_behind[@]}" /usr/bin/temp.txt; do
  [[ -e "$file" ]] && { echo "$file is there already; the package test leaves it alone" >&2; exit 1; }
done
for file in "${left_behind[@]}" /usr/bin/temp.txt; do echo "pasted" >"$file"; done
apt_get install --no-install-recommends "$deb" >/dev/null
for file in "${left_behind[@]}"; do
  [[ -e "$file" ]] && { echo "the upgrade left $file" >&2; exit 1; }
done
[[ -f /usr/bin/temp.txt ]] || { echo "the upgrade removed /usr/bin/temp.txt, which it does not own" >&2; exit 1; }
rm -f /usr/bin/temp.txt

for file in /usr/bin/teska-decoder /usr/bin/teska-decode /usr/bin/teska-archive \
  /usr/share/applications/teska-decoder.desktop \
  /usr/share/icons/hicolor/scalable/apps/teska-decoder.svg /usr/share/icons/hicolor/48x48/apps/teska-decoder.png \
  /usr/share/man/man1/teska-decode.1.gz /usr/share/man/man1/teska-decoder.1.gz /usr/share/doc/teska-decoder/copyright \
  /usr/share/man/man1/teska-archive.1.gz /usr/share/doc/teska-decoder/changelog.Debian.gz /usr/share/metainfo/org.example.teska.decoder.metainfo.xml \
  "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/teska-decoder/teska-archive-postgres.so"; do
  [[ -f "$file" ]] || { echo "missing from the package: $file" >&2; exit 1; }
done
desktop-file-validate /usr/share/applications/teska-decoder.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.example.teska.decoder.metainfo.xml >/dev/null

teska-decode --version
teska-decoder --version  # answered without a display
mkdir "$work/cli" "$work/window" "$work/xdg" "$work/ld" "$work/no-server"

# libpq is loaded only for an archive on a server, from the module the package installs.
LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/ld/version" teska-decode --version >/dev/null
grep -q 'libstdc++' "$work"/ld/version.* || { echo "no report of the loaded libraries" >&2; exit 1; }
! grep -q 'libpq' "$work"/ld/version.* || { echo "teska-decode --version loaded libpq" >&2; exit 1; }
status=0
teska-archive logs "postgresql:///mission?host=$work/no-server" 2>"$work/no-server.err" || status=$?
[[ $status -eq 1 ]] && grep -q "cannot reach the archive's server" "$work/no-server.err" ||
  { echo "the server store did not load:" >&2; cat "$work/no-server.err" >&2; exit 1; }
echo "== libpq only for a server's archive"
chmod 700 "$work/xdg"
cp examples/sample_pass.txt "$work/cli/"
cp examples/sample_pass.txt "$work/window/"
teska-decode "$work/cli/sample_pass.txt"
teska-archive add "$work/cli/mission.teska" "$work/cli/sample_pass.txt"
teska-archive export "$work/cli/mission.teska" --kind syst --output "$work/cli/mission_syst.csv"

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
cmp "$work/cli/mission_syst.csv" "$work/cli/sample_pass_syst.csv"
echo "== the installed programs decode the sample log alike"

# Root pastes text into the installed window: its files go to root's per-user data folder, and
# nothing under /usr changes, not even for a moment (a probe file made and removed).
echo "== pasting into the installed window as root"
mkdir "$work/home"
ls -la --time-style=full-iso /usr/bin >"$work/usr-bin-before"
inotifywait -m -r -q -e create,delete,modify,moved_to,moved_from,attrib --format '%w%f %e' /usr/bin \
  >"$work/usr-bin-events" 2>/dev/null &
watch_pid=$!
helper_pids+=("$watch_pid")
sleep 0.5
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
helper_pids+=("$xvfb_pid")
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
# In the C locale, whatever this machine's: the export below is read with a full stop.
HOME="$work/home" DISPLAY=":$(head -n1 "$work/display")" XDG_RUNTIME_DIR="$work/xdg" LC_ALL=C.UTF-8 \
  dbus-run-session -- teska-decoder &
window_pid=$!
pasted="$work/home/.local/share/teska/teska-decoder"
window="$(DISPLAY=":$(head -n1 "$work/display")" timeout 30 xdotool search --sync --onlyvisible \
  --name '^TESKA-5 \(VORLAN\) Telemetry Decoder$' | head -n1)"
[[ -n "$window" ]] || { echo "the installed window did not appear" >&2; exit 1; }
# The focus starts in the paste box; typing changes its text as a paste does.
DISPLAY=":$(head -n1 "$work/display")" xdotool windowfocus --sync "$window" type --delay 5 \
  "SYST 725 2 14 60 1 1A40 01F4 "
for _ in $(seq 300); do
  grep -q '^725\.00;' "$pasted/temp_syst.csv" 2>/dev/null && break
  sleep 0.1
done
# File/Exit by its shortcut ends the window, and with it its private bus.
DISPLAY=":$(head -n1 "$work/display")" xdotool key --clearmodifiers ctrl+q
for _ in $(seq 100); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$window_pid" 2>/dev/null && { echo "the installed window did not end on Ctrl+Q" >&2; exit 1; }
wait "$window_pid" || { echo "the installed window ended with $?" >&2; exit 1; }
window_pid=""
kill "$xvfb_pid" "$watch_pid"
wait "$xvfb_pid" "$watch_pid" 2>/dev/null || true
for file in temp.info temp_syst.csv temp_mems.csv; do
  [[ -f "$pasted/$file" ]] || { echo "pasted text's $file is not in $pasted" >&2; exit 1; }
done
grep -q '^725\.00;' "$pasted/temp_syst.csv" || { echo "the pasted frame is not in the export" >&2; exit 1; }
ls -la --time-style=full-iso /usr/bin >"$work/usr-bin-after"
diff "$work/usr-bin-before" "$work/usr-bin-after" || { echo "/usr/bin changed" >&2; exit 1; }
[[ ! -s "$work/usr-bin-events" ]] || { echo "written under /usr/bin:" >&2; cat "$work/usr-bin-events" >&2; exit 1; }
changed="$(dpkg -V teska-decoder)"
[[ -z "$changed" ]] || { echo "dpkg -V: $changed" >&2; exit 1; }
echo "== pasted text went to $pasted, and nothing under /usr changed"
