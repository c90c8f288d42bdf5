#!/usr/bin/env bash
# demo.sh SOURCE_DIR BUILD_DIR: the demonstration of the run command, twice
# in a row: the touches read from the serial line land where they were
# meant, the tone, the replayed double click, the calibration results and
# the screenshots and sound it reports are really there.
. "$(dirname "$0")/lib.sh"
src=$1 build=$2
out=$(mktemp -d "${TMPDIR:-/tmp}/vlx-demo.XXXXXX")
trap 'rm -rf "$out"' EXIT

for run in 1 2; do
  bash "$src/demo/demo.sh" "$build" "$out" >"$out/run.txt" 2>&1
  rc=$?
  [ $rc -ne 77 ] || { cat "$out/run.txt"; exit 77; }
  [ $rc -eq 0 ] || { cat "$out/run.txt" >&2; fail "run $run: demonstration failed ($rc)"; continue; }
  text=$(cat "$out/run.txt")
  for want in \
    "vlx_app runs, docked in the tray" \
    "tap at (300,200) as raw (687,329): the pointer went to (300,200)" \
    "    press button=1 x=400 y=300" \
    "    Press 3, X : 805, Y : 855 " \
    "touch tones during the calibration: 0 bells, 0 ms of sound" \
    "applied, the settings file now holds: MaximumX 805 MinimumX 255 MaximumY 855 MinimumY 245 Xaxis 1 Yaxis 0" \
    "applied with Right Button on: the right-button applet runs, docked in the tray" \
    "tap at raw (805,245), the top left target's reading: the pointer went to (100,100)"; do
    grep -qxF -- "$want" <<<"$text" || fail "run $run: no line \"$want\""
  done
  grep -q '^touch controller (stand-in) on /dev/pts/[0-9]*: reading /dev/pts/[0-9]* at 9600 baud' <<<"$text" ||
    fail "run $run: the driver did not read the controller's line"
  # the tone as the sound device got it: 200 ms of about 880 Hz
  tone=$(sed -n 's/^touch tone played on ALSA.s default device (a file): \(.*\), saved as \(.*\)$/\1 \2/p' <<<"$text")
  read -r secs _ _ hz _ wav <<<"$tone"
  [ "$secs" = 0.200 ] || fail "run $run: the tone lasted ${secs:-nothing}, not 0.200 s"
  [ "${hz:-0}" -ge 860 ] && [ "${hz:-0}" -le 900 ] || fail "run $run: the tone was ${hz:-nothing} Hz, not about 880"
  [ "$(file -b --mime-type "${wav:-/nonexistent}" 2>/dev/null)" = audio/x-wav ] || fail "run $run: no sound file ${wav:-}"
  [ "$(grep -cxF '    press button=1 x=400 y=300' <<<"$text")" -eq 2 ] || fail "run $run: not two presses at (400,300)"
  shots=$(sed -n 's/^  screenshot: //p' <<<"$text")
  [ "$(wc -l <<<"$shots")" -eq 4 ] || fail "run $run: not four screenshots: $shots"
  for s in $shots; do
    [ "$(file -b --mime-type "$s" 2>/dev/null)" = image/png ] || fail "run $run: $s is not a picture"
  done
  [ $failures -eq 0 ] || cat "$out/run.txt" >&2
done
finish
