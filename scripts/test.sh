#!/usr/bin/env bash
# The whole test suite, as CI runs it: the plain build's unit and X tests
# first, so that a plain failure shows before the sanitizer builds; the
# benchmark once, before those builds load the machine; then the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, the monitor under
# ThreadSanitizer, and bounded fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
bash scripts/deps.sh

stage() { printf '\n==== %s ====\n' "$*"; }

stage "format"
bash scripts/format.sh --check

stage "tests"
cmake -S . -B build -G Ninja -DVLX_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

stage "benchmark"
bash scripts/bench.sh --check

stage "sanitizers: address,undefined"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVLX_SANITIZE=address,undefined -DVLX_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j "$jobs"

stage "sanitizer: thread"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVLX_SANITIZE=thread -DVLX_WERROR=ON >/dev/null
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L tsan

stage "fuzzing"
bash scripts/fuzz.sh
