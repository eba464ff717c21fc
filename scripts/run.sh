#!/usr/bin/env bash
# Installs dependencies, makes a Release build and starts the editor with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCUTLOOM_BUILD_TESTS=OFF \
  -DCUTLOOM_BUILD_BENCH=OFF >/dev/null
cmake --build build-release -j "$(nproc)"
if [ ! -x build-release/bin/cutloom ]; then
  echo "run.sh: the editor program (cutloom) is not built yet: only its libraries exist so far." >&2
  exit 1
fi
exec build-release/bin/cutloom "$@"
