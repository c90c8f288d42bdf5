#!/usr/bin/env bash
# Installs the Debian packages that building, testing and packaging need.
# Packages already present are not fetched again. What the suite uses is
# named here, also what apt would bring in only as recommended: the core
# fonts of Xvfb and twm, the font and the SVG icons of the GTK windows.
# The trays and window managers the applets and the settings window are
# tested under are here too; lxpanel comes without what it recommends (a
# sound server among it, which would take over ALSA's default device).
set -euo pipefail
packages=(
  g++ clang cmake ninja-build pkg-config
  libgtk-3-dev libx11-dev libxtst-dev libxmu-dev libxfixes-dev libxrandr-dev libasound2-dev libgtest-dev libclang-rt-14-dev
  xvfb xserver-xorg-core xserver-xorg-video-dummy xauth xfonts-base x11-utils x11-xserver-utils xdotool twm trayer
  openbox tint2
  imagemagick sox fonts-dejavu-core librsvg2-common librsvg2-bin
  desktop-file-utils dpkg-dev fakeroot file util-linux strace
  libevdev-dev libxi-dev libudev-dev
  qemu-system-x86 linux-image-amd64 busybox-static cpio kmod udev xserver-xorg-input-libinput
  debhelper lintian man-db groff-base systemd
  gettext locales
)
lean=(lxpanel)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=() missing_lean=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
for p in "${lean[@]}"; do installed "$p" || missing_lean+=("$p"); done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_lean[@]} -eq 0 ] && exit 0
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "deps.sh: installing needs root or sudo; missing packages: ${missing[*]} ${missing_lean[*]}" >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "installing: ${missing[*]} ${missing_lean[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
[ ${#missing[@]} -eq 0 ] || $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
[ ${#missing_lean[@]} -eq 0 ] ||
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing_lean[@]}"
