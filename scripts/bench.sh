#!/usr/bin/env bash
# Runs the monitor benchmark once under a private X server and prints its
# figures. The benchmark keeps its settings file in a temporary directory,
# so it needs no sandbox. Arguments go to the benchmark (--idle-seconds S,
# --events N, --check). BUILD_DIR selects the build (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${BUILD_DIR:-build}/bench/monitor_bench
if [ ! -x "$bench" ]; then
  echo "bench.sh: $bench not built (cmake --build ${BUILD_DIR:-build})" >&2
  exit 1
fi
tests/harness/with-xvfb "$bench" "$@"
# the touch driver's figures, when it is built
driver_bench=${BUILD_DIR:-build}/bench/driver_bench
if [ -x "$driver_bench" ]; then
  tests/harness/with-xvfb "$driver_bench"
fi
