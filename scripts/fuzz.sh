#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a
# bounded time (FUZZ_SECONDS, 30 by default). Fails on the first crash.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
build=build-fuzz
targets=(settings_fuzz xconfig_fuzz touch_protocol_fuzz touch_map_fuzz)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVLX_BUILD_FUZZERS=ON -DVLX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}"

seeds=fuzz/seeds
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus" "$build/crashes"
  printf '\n== %s, %s s ==\n' "$target" "$seconds"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/fuzz/$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
      -artifact_prefix="$build/crashes/$target-" -print_final_stats=1 \
      -dict="fuzz/${target%_fuzz}.dict" \
      "$corpus" "$seeds/${target%_fuzz}"
done
