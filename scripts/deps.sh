#!/usr/bin/env bash
# Installs the Debian packages that building, testing and packaging need.
# Packages already present are not fetched again. What the suite uses is
# named here, also what apt would bring in only as recommended: the core
# fonts of Xvfb and twm, the font and the SVG icons of the GTK windows.
set -euo pipefail
packages=(
  g++ clang cmake ninja-build pkg-config
  libgtk-3-dev libx11-dev libxtst-dev libxmu-dev libxfixes-dev libxrandr-dev libasound2-dev libgtest-dev libclang-rt-14-dev
  xvfb xserver-xorg-core xserver-xorg-video-dummy xauth xfonts-base x11-utils x11-xserver-utils xdotool twm trayer
  imagemagick sox fonts-dejavu-core librsvg2-common
  desktop-file-utils dpkg-dev fakeroot file util-linux
  libevdev-dev libxi-dev
  qemu-system-x86 linux-image-amd64 busybox-static cpio kmod udev xserver-xorg-input-libinput
  debhelper lintian man-db groff-base systemd
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "deps.sh: installing needs root or sudo; missing packages: ${missing[*]}" >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
