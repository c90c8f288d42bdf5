#!/usr/bin/env bash
# Runs the benchmark: the monitor against the polling loop, its own poll and
# the floor, under a private X server; then the start-up time and memory of
# the three programs, each on X servers of its own; the touch driver's
# latency; the calibration's accuracy. Arguments go to the first two
# parts (--rounds R, --check; --events N to the first only; --check alone
# to the driver's and the calibration's parts). BUILD_DIR selects the build (default: build). With
# --check the exit status is 1 when a checked goal is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
bench=$build/bench/monitor_bench
if [ ! -x "$bench" ]; then
  echo "bench.sh: $bench not built (cmake -S . -B $build -DVLX_BUILD_BENCH=ON && cmake --build $build)" >&2
  exit 1
fi
startup_args=()
skip=0
for a in "$@"; do
  if [ $skip = 1 ]; then skip=0; continue; fi
  case $a in
    --events) skip=1 ;;
    *) startup_args+=("$a") ;;
  esac
done
status=0
tests/harness/with-xvfb "$bench" "$@" || status=1
echo
"$bench" --startup "$build/bin" "${startup_args[@]}" || status=1
# the touch driver's figures; it takes --check alone
driver_args=()
for a in "$@"; do
  [ "$a" = --check ] && driver_args+=(--check)
done
echo
tests/harness/with-xvfb "$build/bench/driver_bench" "${driver_args[@]}" || status=1
# the calibration's accuracy on the real chain, in the sandbox: the settings
# window keeps its files under /etc (77: no sandbox here, said and skipped)
echo
rc=0
tests/harness/sandbox tests/harness/with-xvfb "$build/bench/calibration_bench" "${driver_args[@]}" || rc=$?
[ $rc = 0 ] || [ $rc = 77 ] || status=1
exit $status
