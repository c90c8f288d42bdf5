#!/usr/bin/env bash
# Formats the C++ sources with clang-format (.clang-format states the style);
# with --check, changes nothing and fails when a file is not formatted.
# Without clang-format on the machine it says so and does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
  echo "format.sh: clang-format not installed; not checked"
  exit 0
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
  clang-format --dry-run -Werror "${files[@]}"
  echo "format.sh: ${#files[@]} files formatted as .clang-format says"
else
  clang-format -i "${files[@]}"
fi
