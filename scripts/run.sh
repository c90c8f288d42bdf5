#!/usr/bin/env bash
# Installs what the build needs, builds, and starts the system: vlx_app on
# the desktop named by DISPLAY, or, without one, a demonstration on a
# private X server whose screenshots and logs go to build/demo-output.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# Only what a run needs: the programs, their pictures, and for the
# demonstration the driver, the stand-in touch controller and the observer (not the tests).
cmake -S . -B build -G Ninja -DVLX_BUILD_DEMO=ON >/dev/null  # the demonstration brings the tools
cmake --build build -j "$(nproc)" --target vlx_setting vlx_app vlx_rightbutton vlx_pixmaps \
  vlx_settings_file_maker vlx_touchd vlx_touchctl vlx_demo_observer

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  conf=/etc/velmorax.conf maker=build/packaging/velmorax-settings-file
  # The settings file is made as the package makes it, writable by a group
  # of desktop users; a file the programs made themselves would be root's
  # alone, and kept so by a later install.
  if [ ! -e "$conf" ]; then
    if [ "$(id -u)" -eq 0 ]; then
      sh "$maker"
    else
      echo "run.sh: no $conf yet; make it first, writable by the group of desktop users, with:" >&2
      echo "    sudo sh $maker && sudo adduser $(id -un) velmorax   # then log in again" >&2
      exit 1
    fi
  elif [ ! -w "$conf" ]; then
    echo "note: $conf ($(stat -c '%a %U:%G' "$conf")) is not writable for $(id -un): Apply will fail" \
      "(join its group: sudo adduser $(id -un) $(stat -c %G "$conf"), then log in again)" >&2
  elif [ "$(id -u)" -eq 0 ] && [ "$(stat -c %a "$conf")" != 660 ]; then
    echo "note: $conf is $(stat -c '%a %U:%G' "$conf"); desktop users can write it only when it is" \
      "mode 0660 with their group (as $maker makes it)" >&2
  fi
  if xdotool search --classname '^vlx_app$' >/dev/null 2>&1; then
    echo "vlx_app already runs on $DISPLAY: click its icon or window to open the settings"
    exit 0
  fi
  echo "starting build/bin/vlx_app on $DISPLAY: click its icon or window to open the settings"
  exec build/bin/vlx_app
fi
[ -z "${DISPLAY:-}" ] || echo "DISPLAY=$DISPLAY does not answer; running the demonstration instead"
echo "no display: running the demonstration on a private X server"
rc=0
bash demo/demo.sh build build/demo-output || rc=$?
[ $rc -ne 77 ] || echo "the demonstration needs a private user and mount namespace (unshare -rm), which this machine refuses" >&2
exit $rc
