#!/usr/bin/env bash
# Formats our C++ sources with clang-format 14; with --check, only reports differences and fails on any.
set -euo pipefail
cd "$(dirname "$0")/.."
cf=$(command -v clang-format-14 || command -v clang-format)
mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' '*.hpp' '*.cc' | grep -v '^third_party/' || true)
[ ${#files[@]} -gt 0 ] || exit 0
if [ "${1:-}" = "--check" ]; then
  "$cf" --dry-run --Werror "${files[@]}"
else
  "$cf" -i "${files[@]}"
fi
