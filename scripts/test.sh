#!/usr/bin/env bash
# The whole test suite, as CI runs it: unit and X tests, the same under
# AddressSanitizer and UndefinedBehaviorSanitizer, the monitor under
# ThreadSanitizer, bounded fuzzing, and the benchmark once.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
bash scripts/deps.sh

stage() { printf '\n==== %s ====\n' "$*"; }

stage "sanitizers: address,undefined"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVLX_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE no-asan

stage "sanitizer: thread"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVLX_SANITIZE=thread >/dev/null
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L tsan

if [ -f scripts/fuzz.sh ]; then
  stage "fuzzing"
  bash scripts/fuzz.sh
fi

stage "benchmark"
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$jobs"
if [ -x build/bench/monitor_bench ] && [ -f scripts/bench.sh ]; then
  bash scripts/bench.sh --check
fi

stage "tests"
ctest --test-dir build --output-on-failure -j "$jobs"
