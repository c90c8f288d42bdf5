#!/usr/bin/env bash
# Installs the Debian packages that building, testing and packaging need.
# Packages already present are not fetched again.
set -euo pipefail
packages=(
  g++ clang cmake ninja-build pkg-config
  libgtk-3-dev libx11-dev libxtst-dev libxmu-dev libxfixes-dev libgtest-dev libclang-rt-14-dev
  xvfb xserver-xorg-core xserver-xorg-video-dummy xauth x11-utils x11-xserver-utils xdotool twm trayer imagemagick
  desktop-file-utils dpkg-dev fakeroot file util-linux
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
