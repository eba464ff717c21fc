#!/usr/bin/env bash
# Exports that cannot end well, many times over: into a full file system (a small tmpfs), into a read-only
# one, into a folder removed at a random instant, and stopped at a random instant over an earlier file.
#   scripts/adversarial/export_failures.sh [trials] [scenarios...]
# The driver (tests/adversarial/export_driver.cpp: the editor's export thread and host writer, headless)
# checks each trial: a failure says why, no file is left but the earlier file byte for byte or a whole
# export, and the next export works. Mounting the tmpfs needs root; without it those scenarios are skipped.
# Not part of the test suite. Needs the build (build/ or $BUILD) with its tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build}
driver=$build/bin/cutloom_export_driver
trials=${1:-50}
shift || true
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=(full readonly removed cancel)
[ -x "$driver" ] || { echo "no $driver: build the target cutloom_export_driver first" >&2; exit 2; }

export QT_QPA_PLATFORM=offscreen LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless
work=$(mktemp -d /tmp/cutloom-export-failures.XXXXXX)
export XDG_RUNTIME_DIR=$work/runtime XDG_STATE_HOME=$work/state
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_STATE_HOME"
mounted=()
cleanup() {
  for at in "${mounted[@]}"; do umount -l "$at" 2>/dev/null || true; done
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

summary=()
for scenario in "${scenarios[@]}"; do
  folder=$work/$scenario
  mkdir -p "$folder"
  case $scenario in
    full) options=size=24k ;;
    readonly) options=size=64k,ro ;;
    *) options= ;;
  esac
  if [ -n "$options" ]; then
    if ! mount -t tmpfs -o "$options" tmpfs "$folder" 2>/dev/null; then
      summary+=("$scenario: skipped (cannot mount a tmpfs here)")
      continue
    fi
    mounted+=("$folder")
  fi
  out=$work/$scenario.log
  CUTLOOM_EXPORT_SCENARIO=$scenario CUTLOOM_EXPORT_DIR=$folder CUTLOOM_EXPORT_TRIALS=$trials \
    "$driver" --gtest_filter=Export.Trials >"$out" 2>"$work/$scenario.err" || true
  grep -E '^trial [0-9]+ loss' "$out" || true
  kinds=$( (grep -E '^trial [0-9]+ ok' "$out" || true) | sed -E 's/^trial [0-9]+ ok ([a-z]+).*/\1/' | sort |
    uniq -c | awk '{printf "%s%s %s", sep, $1, $2; sep=", "}')
  line=$(grep -E '^summary' "$out" || echo "summary $scenario: the driver did not finish")
  reasons=$( (grep -E '^trial [0-9]+ ok failed' "$out" || true) | sed -E 's/^trial [0-9]+ ok failed: //; s/ \(folder removed at [0-9]+ ms\)//' | sort |
    uniq -c | sort -rn | head -3 | awk '{$1=$1; print}' | paste -sd';' -)
  summary+=("${line#summary } ($kinds)${reasons:+ reasons: $reasons}")
done
echo "---"
printf '%s\n' "${summary[@]}"
