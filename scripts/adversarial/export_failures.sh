#!/usr/bin/env bash
# Exports that cannot end well, many times over: into a full file system (a small tmpfs), into a read-only
# one, into a folder removed at a random instant, stopped at a random instant over an earlier file, and
# killed (kill -9) at every file call of an export over an earlier file (killed), also with the user
# deleting the file after the kill (deleted).
#   scripts/adversarial/export_failures.sh [trials] [scenarios...]
# The driver (tests/adversarial/export_driver.cpp: the editor's export thread and host writer, headless)
# checks each trial: a failure says why, no file is left but the earlier file byte for byte or a whole
# export, and the next export works. Mounting the tmpfs needs root; without it those scenarios are skipped.
# killed and deleted (not run by default; strace needed): the driver's Export.Once makes one export over an
# earlier out.mp4; strace (attached first) sends SIGKILL at the n-th call of one system call, for every n of
# the calls that make, name, move and remove files (openat, linkat, rename, unlink, fsync, ...) and for the
# 1st, 2nd, 4th, 8th, ... write; then Export.Verify does what the next start does and checks: out.mp4 is the
# earlier file byte for byte or a whole export (deleted: the user removed it after the kill, and it must not
# come back), and nothing else stays. "losses: N" and "strays: N" sum them up.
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

# kill_at_every_call SCENARIO: the killed and deleted scenarios.
kill_at_every_call() {
  local scenario=$1 folder=$work/$1 log call n status tracer pid kills=0 losses=0 strays=0 verdict found
  command -v strace >/dev/null || { summary+=("$scenario: skipped (no strace)"); return; }
  mkdir -p "$folder"
  log=$work/$scenario.log
  for call in openat link linkat rename renameat renameat2 unlink unlinkat fsync fdatasync ftruncate write; do
    for n in 1 2 3 4 5 6 8 12 16 32 64 128 256 512 1024 2048 4096; do
      [ "$call" != write ] && [ "$n" -gt 64 ] && break
      rm -rf "$folder" && mkdir -p "$folder"
      CUTLOOM_EXPORT_SCENARIO=$scenario CUTLOOM_EXPORT_DIR=$folder "$driver" --gtest_filter=Export.Once >"$log" 2>&1 &
      pid=$!
      for _ in $(seq 1200); do grep -q '^ready' "$log" 2>/dev/null && break; kill -0 $pid 2>/dev/null || break; sleep 0.05; done
      grep -q '^ready' "$log" || { kill -9 $pid 2>/dev/null; wait $pid 2>/dev/null; echo "$scenario: did not start"; continue; }
      strace -f -qq -p "$pid" -e trace="$call" -e inject="$call:signal=KILL:when=$n" -o /dev/null 2>/dev/null &
      tracer=$!
      for _ in $(seq 200); do grep -q "TracerPid:[[:space:]]*$tracer" "/proc/$pid/status" 2>/dev/null && break; sleep 0.02; done
      sleep 0.2
      touch "$folder/go"
      status=0
      wait "$pid" 2>/dev/null || status=$?
      wait "$tracer" 2>/dev/null || true
      [ "$status" -eq 137 ] && kills=$((kills + 1))
      verdict=$(CUTLOOM_EXPORT_SCENARIO=$scenario CUTLOOM_EXPORT_DIR=$folder "$driver" --gtest_filter=Export.Verify 2>/dev/null |
        grep -E '^(verdict|strays?) ' || true)
      case "$verdict" in
        *"verdict ok"*) ;;
        *) losses=$((losses + 1)); echo "$scenario at $call #$n: $(echo "$verdict" | grep verdict || echo no verdict)" ;;
      esac
      found=$(echo "$verdict" | sed -nE 's/^strays ([0-9]+)$/\1/p')
      strays=$((strays + ${found:-0}))
      echo "$verdict" | grep -E '^stray ' | sed "s/^/$scenario at $call #$n: /" || true
      rm -rf "$XDG_STATE_HOME/Cutloom/leftovers"
      [ "$status" -eq 137 ] || break  # the export ended before that call
    done
  done
  summary+=("$scenario: $kills kills at file calls, $losses losses, $strays strays")
  all_losses=$((all_losses + losses))
  all_strays=$((all_strays + strays))
}

summary=()
all_losses=0 all_strays=0
for scenario in "${scenarios[@]}"; do
  case $scenario in killed | deleted) kill_at_every_call "$scenario"; continue ;; esac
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
  found=$(echo "$line" | sed -nE 's/.* ([0-9]+) losses$/\1/p')
  all_losses=$((all_losses + ${found:-0}))
  all_strays=$((all_strays + $(grep -cE '^trial [0-9]+ loss left behind' "$out" || true)))
done
echo "---"
printf '%s\n' "${summary[@]}"
echo "losses: $all_losses"
echo "strays: $all_strays"
