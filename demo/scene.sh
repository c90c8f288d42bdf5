#!/usr/bin/env bash
# scene.sh BUILD_DIR OUT_DIR: the touch script, run by demo.sh with DISPLAY
# set to a private server and /etc and HOME private. The touches are real
# controller bytes: vlx_touchctl plays them on a pseudo-terminal, vlx_touchd
# reads them, moves the pointer and writes the settings file, and vlx_app
# answers with its tone and double click. Everything it starts it ends.
set -euo pipefail
build=$1 out=$2
bin=$build/bin ctl=$build/tools/vlx_touchctl observer=$build/demo/vlx_demo_observer
conf=/etc/velmorax.conf xconf=/etc/X11/XF86Config-4
rm -f "$out"/*.png "$out"/*.log "$out"/*.raw "$out"/*.wav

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

# The defaults as the package installs them, with the touch tone on:
# 880 Hz for 200 ms.
tone=880 duration=200
awk -v t=$tone -v d=$duration 'NR == 11 { $0 = t } NR == 12 { $0 = d } NR == 13 { $0 = 1 } { print }' \
  "$build/packaging/default-settings" >"$conf"
say "settings file (private): $conf, the defaults with the touch tone on at $tone Hz for $duration ms"
# vlx_app plays its tone on ALSA's default device: here a file, to be
# measured afterwards.
toneraw=$out/tone.raw
printf 'pcm.!default { type file; slave.pcm "null"; file "%s"; format "raw" }\n' "$toneraw" >"$HOME/.asoundrc"

# The stand-in controller, answering one command a line.
coproc CTL { exec "$ctl" --protocol binary5-low --speed 9600 2>"$out/vlx_touchctl.log"; }
pids+=("$CTL_PID")
read -r -t 10 -u "${CTL[0]}" line || die "the controller printed no terminal"
# ctl COMMAND...: one command, and its answer.
ctl() {
  local answer
  printf '%s\n' "$*" >&"${CTL[1]}"
  read -r -t 30 -u "${CTL[0]}" answer || die "the controller did not answer: $*"
  [ "$answer" = ok ] || die "controller: $*: $answer"
}
# play GESTURE...: played, and waits until the driver has read every byte.
play() { ctl "$@"; ctl sync; }
# The X server configuration names the touch screen's line and speed, as
# the Diagnostics page stores them.
printf '%s\n' 'Section "InputDevice"' '	Identifier "VelMorax"' '	Driver "velmorax"' \
  "	Option \"Device\" \"$line\"" '	Option "Speed" "9600"' 'EndSection' >"$xconf"
# Run as root, the driver opens no pseudo-terminal: a user namespace makes
# it another user, whose own the root files of the scene stay.
as_user=()
[ "$(id -u)" != 0 ] || as_user=(unshare --user --map-user=4243 --map-group=4243 --)
"${as_user[@]}" "$bin/vlx_touchd" --protocol binary5-low >"$out/vlx_touchd.log" 2>&1 & pids+=($!)
wait_for 10 grep -q '^vlx_touchd: reading' "$out/vlx_touchd.log" || die "the driver did not open $line"
ctl wait-open
say "touch controller (stand-in) on $line: $(sed -n 's/^vlx_touchd: //p' "$out/vlx_touchd.log" | head -n1)"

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

# raw PX PY: the controller's reading at a pixel, by the calibration in the
# settings file (the inverse of the driver's mapping, rounded).
eval "$(xdotool getdisplaygeometry --shell)"
raw() {
  local -a c
  mapfile -t c < <(head -n 6 "$conf")  # MaximumX MinimumX MaximumY MinimumY Xaxis Yaxis
  axis() { # axis PX MAX MIN FALLING SIZE
    local span=$(($2 - $3)) size=$(($5 - 200)) d=$(($1 - 100))
    local r=$(((2 * d * span + size) / (2 * size)))
    if [ "$4" = 1 ]; then echo $(($2 - r)); else echo $(($3 + r)); fi
  }
  echo "$(axis "$1" "${c[0]}" "${c[1]}" "${c[4]}" "$WIDTH") $(axis "$2" "${c[2]}" "${c[3]}" "${c[5]}" "$HEIGHT")"
}
pointer() { eval "$(xdotool getmouselocation --shell)"; echo "($X,$Y)"; }
# pointer_near PX PY: where the pointer is, once at (PX,PY) or after a second.
pointer_near() {
  at() { [ "$(pointer)" = "($1,$2)" ]; }
  wait_for 1 at "$1" "$2" || true
  pointer
}
size() { stat -c %s "$toneraw" 2>/dev/null || echo 0; }
grown_by() { [ "$(size)" -ge $(($1 + $2)) ]; }  # grown_by FROM BYTES
# tone_stat FROM: what sox measures of the tone bytes after offset FROM.
tone_stat() {
  tail -c +$(($1 + 1)) "$toneraw" >"$out/tap-tone.raw"
  sox -t raw -r 48000 -e signed -b 16 -c 1 "$out/tap-tone.raw" "$out/tap-tone.wav"
  sox "$out/tap-tone.wav" -n stat 2>&1 |
    awk '/^Length/ { l = $3 } /^Rough/ { f = $3 } END { printf "%.3f s, about %d Hz", l, f }'
}

# A tap: the monitor sounds the touch tone on the lift.
bells=$(count '^bell' "$out/events.log") tone_at=$(size)
read -r rx ry < <(raw 300 200)
play tap "$rx" "$ry"
say "tap at (300,200) as raw ($rx,$ry): the pointer went to $(pointer_near 300 200)"
# ALSA's file grows by the whole tone at once, or the bell rings where there
# is no device
if wait_for 5 grown_by "$tone_at" $((duration * 96)); then
  say "touch tone played on ALSA's default device (a file): $(tone_stat "$tone_at"), saved as $out/tap-tone.wav"
elif wait_for 1 more_than '^bell' "$out/events.log" "$bells"; then
  say "no sound device: touch tone rung as the bell: $(grep '^bell' "$out/events.log" | sed -n "$((bells + 1))p")"
else
  say "tap at (300,200): NO touch tone"
fi

# A double tap: replayed as press, release, press, release at its point.
mark=$(wc -l <"$out/events.log")
before=$(count '^press button=1 x=400 y=300' "$out/events.log")
read -r rx ry < <(raw 400 300)
play doubletap "$rx" "$ry"
if wait_for 5 at_least '^press button=1 x=400 y=300' "$out/events.log" $((before + 2)); then
  say "double tap at (400,300) as raw ($rx,$ry): double click replayed; buttons seen by the server:"
  tail -n +$((mark + 1)) "$out/events.log" | grep -E '^(press|release)' | sed 's/^/    /'
else
  say "double tap at (400,300) as raw ($rx,$ry): NO double click replayed"
fi

# Calibration: the settings window, its Calibration button, four raw touches.
"$bin/vlx_setting" >"$out/vlx_setting.log" 2>&1 & pids+=($!)
wait_for 10 xdotool search --onlyvisible --classname '^vlx_setting$' || die "the settings window did not show"
win=$(xdotool search --onlyvisible --classname '^vlx_setting$' | head -n1)
sleep 0.3
shot 2-settings "$win"
bells=$(count '^bell' "$out/events.log") tone_at=$(size)
click_calibration "$win"
calibrating() { [ "$(sed -n 7p "$conf")" = 1 ]; }
wait_for 10 calibrating || die "the calibration did not start"
sleep 0.3
shot 3-calibration
# a panel that is only scaled and offset: the six limits say all of it
raw=("805 245" "255 245" "255 855" "805 855")
for i in 0 1 2 3; do
  # shellcheck disable=SC2086
  play tap ${raw[$i]}
  wait_for 5 grep -q "^Press $i," "$out/vlx_setting.log" || die "touch $i was not taken"
done
wait_for 5 grep -q '^Calibration End' "$out/vlx_setting.log" || die "the calibration did not end"
say "calibration with touches on the serial line at raw (805,245) (255,245) (255,855) (805,855):"
grep -E '^(Press|Calibration)' "$out/vlx_setting.log" | sed 's/^/    /'
say "touch tones during the calibration: $(($(count '^bell' "$out/events.log") - bells)) bells," \
  "$((($(size) - tone_at) / 96)) ms of sound"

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
# The driver maps by the new limits at once: the top left target's raw
# reading lands on that target.
read -r rx ry < <(raw 100 100)
play tap "$rx" "$ry"
say "tap at raw ($rx,$ry), the top left target's reading: the pointer went to $(pointer_near 100 100)"
sleep 0.3
shot_tray 4-applied
say "logs: $out/events.log $out/vlx_touchd.log $out/vlx_app.log $out/vlx_setting.log"
