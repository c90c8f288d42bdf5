#!/usr/bin/env bash
# scene.sh BUILD_DIR OUT_DIR: the touch script, run by demo.sh with DISPLAY
# set to a private server and /etc private. Everything it starts it ends.
set -euo pipefail
build=$1 out=$2
bin=$build/bin sim=$build/tools/vlx_touchsim observer=$build/demo/vlx_demo_observer
conf=/etc/velmorax.conf
rm -f "$out"/*.png "$out"/*.log

pids=()
cleanup() {
  local p w
  # the right-button applet, started by Apply
  for w in $(xdotool search --classname '^vlx_rightbutton$' 2>/dev/null); do
    p=$(xdotool getwindowpid "$w" 2>/dev/null) && pids+=("$p")
  done
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

# The settings window's Calibration button sits above the bottom row of
# buttons, towards the right: found from the window's size.
click_calibration() {
  local w h
  eval "$(xdotool getwindowgeometry --shell "$1")"
  w=$WIDTH h=$HEIGHT
  xdotool mousemove --window "$1" $((w - 83)) $((h - 84)) click 1
}
# Its "Right Button" check box is on the same row, at the left.
click_right_button() {
  local w h
  eval "$(xdotool getwindowgeometry --shell "$1")"
  w=$WIDTH h=$HEIGHT
  xdotool mousemove --window "$1" $((w - 257)) $((h - 76)) click 1
}
say() { printf '%s\n' "$*"; }
die() { printf 'demo: %s\n' "$*" >&2; exit 1; }
# wait_for SECONDS COMMAND...: polls COMMAND until it succeeds.
wait_for() {
  local end=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
}
# shot NAME [WINDOW]: the whole screen, or one window.
shot() { import -silent -window "${2:-root}" "$out/$1.png" && say "  screenshot: $out/$1.png"; }
# shot_tray NAME: the corner of the screen with the tray.
shot_tray() {
  local t
  t=$(xdotool search --onlyvisible --class '^trayer$' | head -n1)
  eval "$(xdotool getwindowgeometry --shell "$t")"
  local x=$((X - 8)) w=$((WIDTH + 8)) h=$((Y + HEIGHT + 8))
  [ $x -ge 0 ] || x=0
  import -silent -window root -crop "${w}x${h}+${x}+0" +repage "$out/$1.png" && say "  screenshot: $out/$1.png"
}
count() { grep -c -- "$1" "$2" 2>/dev/null || true; }
more_than() { [ "$(count "$1" "$2")" -gt "$3" ]; }
at_least() { [ "$(count "$1" "$2")" -ge "$3" ]; }

# The touch tone on: 880 Hz for 200 ms. Everything else as the defaults.
tone=880 duration=200
printf '%s\n' 830 240 860 215 1 0 0 0 30 300 $tone $duration 1 0 0 0 0 0 0 0 >"$conf"
say "settings file (private): $conf, touch tone $tone Hz for $duration ms"

"$observer" >"$out/events.log" 2>&1 & pids+=($!)
wait_for 10 grep -q '^ready' "$out/events.log" || die "the observer did not start"

trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
  --transparent false >"$out/trayer.log" 2>&1 & pids+=($!)
wait_for 10 "$observer" --wait-tray 0.1 || die "the tray did not start"

"$bin/vlx_app" >"$out/vlx_app.log" 2>&1 & pids+=($!)
# docked [NAME]: a viewable window of vlx_app's (or NAME's) inside another
# client's window.
docked() {
  local w
  for w in $(xdotool search --onlyvisible --classname "^${1:-vlx_app}\$" 2>/dev/null); do
    xwininfo -children -id "$w" | grep -q 'Parent window id:.*(the root window)' || return 0
  done
  return 1
}
if wait_for 10 docked; then
  say "vlx_app runs, docked in the tray"
else
  wait_for 5 xdotool search --onlyvisible --classname '^vlx_app$' || die "vlx_app did not show up"
  say "vlx_app runs in its own window (it did not dock)"
fi
sleep 0.3  # the tray draws the icon after docking: let the picture show it
shot_tray 1-tray

# A tap: the monitor rings the touch tone on the lift.
bells=$(count '^bell' "$out/events.log")
"$sim" tap 300 200
if wait_for 5 more_than '^bell' "$out/events.log" "$bells"; then
  bell=$(grep '^bell' "$out/events.log" | sed -n "$((bells + 1))p")
  say "tap at (300,200): touch tone rung: $bell"
else
  say "tap at (300,200): NO touch tone heard"
fi

# A double tap: replayed as press, release, press, release at its point.
mark=$(wc -l <"$out/events.log")
before=$(count '^press button=1 x=400 y=300' "$out/events.log")
"$sim" doubletap 400 300
if wait_for 5 at_least '^press button=1 x=400 y=300' "$out/events.log" $((before + 2)); then
  say "double tap at (400,300): double click replayed; buttons seen by the server:"
  tail -n +$((mark + 1)) "$out/events.log" | grep -E '^(press|release)' | sed 's/^/    /'
else
  say "double tap at (400,300): NO double click replayed"
fi

# Calibration: the settings window, its Calibration button, four raw touches.
"$bin/vlx_setting" >"$out/vlx_setting.log" 2>&1 & pids+=($!)
wait_for 10 xdotool search --onlyvisible --classname '^vlx_setting$' || die "the settings window did not show"
win=$(xdotool search --onlyvisible --classname '^vlx_setting$' | head -n1)
sleep 0.3
shot 2-settings "$win"
bells=$(count '^bell' "$out/events.log")
click_calibration "$win"
"$sim" wait-mode 1 10000 || die "the calibration did not start"
sleep 0.3
shot 3-calibration
raw=("800 250" "260 240" "250 850" "810 860")
for i in 0 1 2 3; do
  # shellcheck disable=SC2086
  "$sim" raw ${raw[$i]}
  wait_for 5 grep -q "^Press $i," "$out/vlx_setting.log" || die "touch $i was not taken"
done
wait_for 5 grep -q '^Calibration End' "$out/vlx_setting.log" || die "the calibration did not end"
say "calibration with raw touches (800,250) (260,240) (250,850) (810,860):"
grep -E '^(Press|Calibration)' "$out/vlx_setting.log" | sed 's/^/    /'
say "touch tones rung during the calibration: $(($(count '^bell' "$out/events.log") - bells))"

# Apply (Alt+A) writes the new limits to the settings file, and with
# "Right Button" ticked starts the right-button applet.
click_right_button "$win"
xdotool mousemove --window "$win" 20 20
xdotool key alt+a
limits() { [ "$(head -n 6 "$conf" | tr '\n' ' ')" != "830 240 860 215 1 0 " ]; }
if wait_for 5 limits; then
  mapfile -t f < <(head -n 6 "$conf")
  say "applied, the settings file now holds: MaximumX ${f[0]} MinimumX ${f[1]}" \
      "MaximumY ${f[2]} MinimumY ${f[3]} Xaxis ${f[4]} Yaxis ${f[5]}"
else
  say "Apply did not write new limits to $conf"
fi
if wait_for 10 docked vlx_rightbutton; then
  say "applied with Right Button on: the right-button applet runs, docked in the tray"
else
  say "applied with Right Button on: NO right-button applet in the tray"
fi
sleep 0.3
shot_tray 4-applied
say "logs: $out/events.log $out/vlx_app.log $out/vlx_setting.log"
