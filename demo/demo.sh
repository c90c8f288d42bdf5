#!/usr/bin/env bash
# demo.sh BUILD_DIR OUT_DIR
# The demonstration without a desktop: a private X server with a window
# manager and a tray, inside the sandbox so that the settings file and the
# X server configuration live in a private /etc. The stand-in controller
# plays a short touch script on a serial line that vlx_touchd reads;
# screenshots, the touch tone and logs go to OUT_DIR.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
exec "$root/tests/harness/sandbox" "$root/tests/harness/with-xvfb" --wm \
  bash "$here/scene.sh" "$build" "$out"
