#!/usr/bin/env bash
# Installs dependencies, makes a Release build and starts the editor with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCUTLOOM_BUILD_TESTS=OFF \
  -DCUTLOOM_BUILD_BENCH=OFF >/dev/null
cmake --build build-release -j "$(nproc)" --target cutloom
exec build-release/bin/cutloom "$@"
