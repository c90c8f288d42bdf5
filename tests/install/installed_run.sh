#!/usr/bin/env bash
# installed_run.sh APP_DIR (under with-xvfb): the installed vlx_app shows
# its window and a click on it starts the vlx_setting beside it.
. "$(dirname "$0")/lib.sh"
dir=$1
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
finish
