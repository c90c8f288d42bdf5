#!/usr/bin/env bash
# Runs `bench.sh --check` several times in a row beside a background load of
# its own (stress-ng: one CPU worker per core, each busy LOAD per cent of the
# time), and sums up every goal line: how often it was met, and the spread
# of its figure. This is how a checked goal shows that it holds on a busy
# machine before CI gates on it.
#   usage: bash scripts/bench-load.sh [RUNS]     (default 10; LOAD=40)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
load=${LOAD:-40}
if ! command -v stress-ng >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq stress-ng >/dev/null
fi
out=$(mktemp -d /tmp/vlx-benchload.XXXXXX)
stress-ng --cpu "$(nproc)" --cpu-load "$load" --quiet &
stress=$!
trap 'kill $stress 2>/dev/null; wait $stress 2>/dev/null || true' EXIT
sleep 5  # let the load average climb
failed=0
for i in $(seq 1 "$runs"); do
  if bash scripts/bench.sh --check >"$out/run$i.txt" 2>&1; then verdict=passed; else verdict=FAILED; failed=$((failed + 1)); fi
  printf 'run %d: %s, load average %s\n' "$i" "$verdict" "$(cut -d' ' -f1 /proc/loadavg)"
done
echo
echo "goal, met/runs, lowest..highest figure ($runs runs, stress-ng --cpu $(nproc) --cpu-load $load)"
# a goal line: "<what> <figure>  goal <= <limit>: met|MISSED", or "(not checked)"
grep -h 'goal <=' "$out"/run*.txt | awk '
  {
    checked = ($0 ~ /: (met|MISSED)$/)
    line = $0; sub(/  goal <=.*/, "", line)
    fig = line; sub(/.* /, "", fig)
    name = line; sub(/ +[^ ]+$/, "", name)
    if (!checked) name = name " (not checked)"
    if (!(name in runs)) { order[++k] = name; lo[name] = fig; hi[name] = fig }
    runs[name]++
    if ($0 ~ /: met$/) met[name]++
    if (fig + 0 < lo[name] + 0) lo[name] = fig
    if (fig + 0 > hi[name] + 0) hi[name] = fig
  }
  END {
    for (i = 1; i <= k; i++) {
      n = order[i]
      printf "  %-62s %6s  %s .. %s\n", n, (n ~ /not checked/ ? "-" : (met[n] + 0) "/" runs[n]), lo[n], hi[n]
    }
  }'
echo "runs that failed: $failed of $runs (outputs in $out)"
[ "$failed" -eq 0 ]
