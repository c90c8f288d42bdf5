#!/usr/bin/env bash
# demo.sh SOURCE_DIR BUILD_DIR: the demonstration of the run command, twice
# in a row: the tone, the replayed double click, the calibration results and
# the screenshots it reports are really there.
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
    "tap at (300,200): touch tone rung: bell pitch=880 duration=200 percent=100" \
    "    press button=1 x=400 y=300" \
    "    Press 3, X : 810, Y : 860 " \
    "touch tones rung during the calibration: 0" \
    "applied, the settings file now holds: MaximumX 805 MinimumX 255 MaximumY 855 MinimumY 245 Xaxis 1 Yaxis 0" \
    "applied with Right Button on: the right-button applet runs, docked in the tray"; do
    grep -qxF -- "$want" <<<"$text" || fail "run $run: no line \"$want\""
  done
  [ "$(grep -cxF '    press button=1 x=400 y=300' <<<"$text")" -eq 2 ] || fail "run $run: not two presses at (400,300)"
  shots=$(sed -n 's/^  screenshot: //p' <<<"$text")
  [ "$(wc -l <<<"$shots")" -eq 4 ] || fail "run $run: not four screenshots: $shots"
  for s in $shots; do
    [ "$(file -b --mime-type "$s" 2>/dev/null)" = image/png ] || fail "run $run: $s is not a picture"
  done
  [ $failures -eq 0 ] || cat "$out/run.txt" >&2
done
finish
