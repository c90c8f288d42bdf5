#!/usr/bin/env bash
# Installs what the build needs, builds, and starts the system: vlx_app on
# the desktop named by DISPLAY, or, without one, a demonstration on a
# private X server whose screenshots and logs go to build/demo-output.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# Only what a run needs: the programs, their pictures, and for the
# demonstration the stand-in touch driver and its observer (not the tests).
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target vlx_setting vlx_app vlx_rightbutton vlx_pixmaps \
  vlx_touchsim vlx_demo_observer

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  [ -e /etc/velmorax.conf ] || echo "note: no /etc/velmorax.conf yet; the programs start from the defaults" \
    "(make it with: sudo cmake --install build --component settings-file)"
  echo "starting build/bin/vlx_app on $DISPLAY: click its icon or window to open the settings"
  exec build/bin/vlx_app
fi
[ -z "${DISPLAY:-}" ] || echo "DISPLAY=$DISPLAY does not answer; running the demonstration instead"
echo "no display: running the demonstration on a private X server"
rc=0
bash packaging/demo/demo.sh build build/demo-output || rc=$?
[ $rc -ne 77 ] || echo "the demonstration needs a private user and mount namespace (unshare -rm), which this machine refuses" >&2
exit $rc
