#!/bin/bash
# Fails when a tracked C or C++ source is not formatted as .clang-format says; with --fix,
# formats them in place instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h')
[[ ${#files[@]} -gt 0 ]] || exit 0
if [[ "${1:-}" == "--fix" ]]; then
  clang-format -i -- "${files[@]}"
else
  clang-format --dry-run -Werror -- "${files[@]}"
fi
