#!/usr/bin/env bash
# installed_run.sh APP_DIR [DRIVER_ENTRY] (under with-xvfb): the installed
# vlx_app shows its window and a click on it starts the vlx_setting beside
# it. With the driver's autostart entry, its command as a session runs it:
# without a touch screen it stays and says so in one line; with one in the X
# server configuration, it reads it.
. "$(dirname "$0")/lib.sh"
dir=$1 entry=${2:-}
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait "${pids[@]}" 2>/dev/null' EXIT
visible() { xdotool search --onlyvisible --classname "^$1\$" 2>/dev/null | head -n1; }
poll() { local end=$((SECONDS + 10)); until [ -n "$("$@")" ]; do [ $SECONDS -lt $end ] || return 1; sleep 0.05; done; }

# The installed cursor files: xsetroot takes them, and the mask hides all.
err=$(xsetroot -cursor "$dir/vlx.cur" "$dir/vlx.cur.mask" 2>&1) && [ -z "$err" ] ||
  fail "xsetroot does not take the installed cursor files: $err"
[ -z "$(grep -o '0x[0-9a-fA-F]*' "$dir/vlx.cur.mask" | grep -iv '^0x0*$')" ] ||
  fail "the installed cursor mask shows some pixels"
xsetroot -def

"$dir/vlx_app" >/dev/null 2>&1 & pids+=($!)
poll visible vlx_app || { fail "installed vlx_app shows no window"; finish; }
xdotool mousemove --window "$(visible vlx_app)" 5 5 click 1
poll visible vlx_setting || { fail "a click on vlx_app started no settings window"; finish; }
pid=$(xdotool getwindowpid "$(visible vlx_setting)")
pids+=("$pid")
[ "$(readlink "/proc/$pid/exe")" = "$(readlink -f "$dir/vlx_setting")" ] ||
  fail "the settings window is not the installed vlx_setting: $(readlink "/proc/$pid/exe")"

if [ -n "$entry" ]; then
  read -r -a cmd <<<"$(sed -n 's/^Exec=//p' "$entry")"
  xconfig=/etc/X11/XF86Config-4
  out=$(mktemp)
  rm -f $xconfig
  "${cmd[@]}" >"$out" 2>&1 & pids+=($!)
  none="no touch screen port and speed in $xconfig, and no touch screen among the input devices; "
  poll grep -F "$none" "$out" ||
    fail "the driver's entry without a touch screen did not say so: $(cat "$out")"
  kill -0 "${pids[-1]}" 2>/dev/null && [ "$(wc -l <"$out")" -eq 1 ] ||
    fail "the driver's entry without a touch screen did not wait, saying so in one line: $(cat "$out")"
  kill "${pids[-1]}" && wait "${pids[-1]}"
  unset 'pids[-1]'
  mkdir -p /etc/X11
  printf '%s\n' 'Section "InputDevice"' '	Identifier "VelMorax"' '	Driver "velmorax"' \
    '	Option "Device" "/dev/null"' '	Option "Speed" "9600"' 'EndSection' >$xconfig
  "${cmd[@]}" >"$out" 2>&1 & pids+=($!)
  poll grep -o '/dev/null' "$out" || fail "the driver's entry with a touch screen did not try its port: $(cat "$out")"
  kill -0 "${pids[-1]}" 2>/dev/null || fail "the driver's entry with a touch screen did not stay: $(cat "$out")"
  rm -f "$out" $xconfig
fi
finish
