#!/usr/bin/env bash
# Formats our C++ sources with clang-format 14; with --check, only reports differences and fails on any, and
# also refuses a co_await inside an if or while condition (see below).
set -euo pipefail
cd "$(dirname "$0")/.."
cf=$(command -v clang-format-14 || command -v clang-format)
mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' '*.hpp' '*.cc' | grep -v '^third_party/' || true)
[ ${#files[@]} -gt 0 ] || exit 0
if [ "${1:-}" = "--check" ]; then
  status=0
  "$cf" --dry-run --Werror "${files[@]}" || status=1
  # GCC 12 miscompiles a coroutine whose if or while condition awaits (a crash at run time, at every -O
  # level). Await into a local first: `const bool ok = co_await step();`, then test ok. Comment lines are
  # not checked.
  if grep -nHE '\b(if|while)[[:space:]]*\([^()]*\bco_await\b' "${files[@]}" | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//'; then
    echo "format.sh: co_await inside an if or while condition (GCC 12 miscompiles it); await into a local first" >&2
    status=1
  fi
  exit $status
else
  "$cf" -i "${files[@]}"
fi
