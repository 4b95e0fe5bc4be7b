#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building, running and testing need on Debian 12; does nothing when all is there.
set -euo pipefail
packages=(
  build-essential cmake clang clang-format libclang-rt-14-dev git
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev libqt6svg6
  libcli11-dev nlohmann-json3-dev libtomlplusplus-dev libsqlite3-dev libxxhash-dev librsvg2-bin lintian dpkg-dev file
  libpq-dev libssl-dev postgresql-15 libcurl4-openssl-dev
  xvfb xauth fonts-dejavu-core fonts-liberation
  at-spi2-core dbus-daemon python3-pyatspi
  openbox xdotool x11-utils imagemagick procps
  appstream desktop-file-utils inotify-tools
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
