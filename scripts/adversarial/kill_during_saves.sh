#!/usr/bin/env bash
# kill -9 at random instants while the editor writes its files, and what the kill left, many times over.
#   scripts/adversarial/kill_during_saves.sh [trials] [modes...]
# Modes (all by default): save (Ctrl+S), saveas (the first save of an untitled project into a new file),
# archive, autosave (the 30 s auto-save with its settings write) and record (a voice-over into its WAV).
# Each trial starts the driver (tests/adversarial/crash_driver.cpp: the editor's works controller and host
# recorder, headless) on a project of a few hundred slices, waits until it works, kills it with SIGKILL after
# a random delay and checks: every project file is the old or the new version and opens; an archive's copies
# are whole; AppConfig.ini is the old or the new one and the auto-save copy it names (what the restore offer
# opens) is the latest one; the recording's WAV header matches its samples. Prints the figures per mode.
# Not part of the test suite (minutes per mode). Needs the build (build/ or $BUILD) with its tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build}
driver=$build/bin/cutloom_crash_driver
trials=${1:-200}
shift || true
modes=("$@")
[ ${#modes[@]} -gt 0 ] || modes=(save saveas archive autosave record)
[ -x "$driver" ] || { echo "no $driver: build the target cutloom_crash_driver first" >&2; exit 2; }

export QT_QPA_PLATFORM=offscreen LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless
work=$(mktemp -d /tmp/cutloom-crash.XXXXXX)
export XDG_RUNTIME_DIR=$work/runtime XDG_STATE_HOME=$work/state
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_STATE_HOME"
cleanup() {
  pulseaudio --kill >/dev/null 2>&1 || true
  for _ in $(seq 50); do pulseaudio --check >/dev/null 2>&1 || break; sleep 0.1; done
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
pulseaudio -D --exit-idle-time=-1 -n --load=module-null-sink --load=module-native-protocol-unix \
  --log-target=file:"$work/pulse.log" >/dev/null 2>&1 || echo "no PulseAudio: the record mode will fail"

media=$work/media
mkdir -p "$media"
ffmpeg -v error -y -f lavfi -i testsrc=s=64x48:r=30:d=2 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$media/clip.mp4"
ffmpeg -v error -y -f lavfi -i testsrc=s=40x30:d=1 -frames:v 1 "$media/still.png"
ffmpeg -v error -y -f lavfi -i sine=frequency=220:sample_rate=44100:duration=3 -ac 2 "$media/song.wav"

# The longest random delay after "ready", in ms: saves take milliseconds, a recording runs on.
max_delay() { case $1 in record) echo 1500 ;; archive) echo 600 ;; *) echo 300 ;; esac; }

summary=()
for mode in "${modes[@]}"; do
  dir=$work/$mode
  mkdir -p "$dir"
  ln -sfn "$media" "$dir/media"
  ok=0 losses=0 during=0 notready=0 leftovers=0
  for trial in $(seq "$trials"); do
    log=$dir/run.log
    rm -f "$log"  # before the start: the wait below must never read the previous trial's "ready"
    CUTLOOM_CRASH_MODE=$mode CUTLOOM_CRASH_DIR=$dir "$driver" --gtest_filter=Crash.Run >"$log" 2>"$dir/run.err" &
    pid=$!
    for _ in $(seq 1200); do grep -q '^ready' "$log" 2>/dev/null && break; kill -0 $pid 2>/dev/null || break; sleep 0.05; done
    if ! grep -q '^ready' "$log"; then
      notready=$((notready + 1))
      kill -9 $pid 2>/dev/null || true
      wait $pid 2>/dev/null || true
      echo "$mode trial $trial: did not start: $( (grep -E 'Failure|error|rror:' "$log" "$dir/run.err" || true) | head -n 3 | tr '\n' ' ')"
      cp "$log" "$dir/notready-$trial.log"
      cp "$dir/run.err" "$dir/notready-$trial.err"
      continue
    fi
    sleep "$(awk -v m="$(max_delay "$mode")" -v s="$RANDOM" 'BEGIN { srand(s); printf "%.3f", rand() * m / 1000 }')"
    kill -9 $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    # Was a write under way: its "next" without a "done"?
    last=$(grep -E '^(next|done|failed|progress)' "$log" | tail -n 1 | cut -d' ' -f1 || true)
    [ "$last" = next ] || [ "$last" = progress ] && during=$((during + 1))
    verdict=$(CUTLOOM_CRASH_MODE=$mode CUTLOOM_CRASH_DIR=$dir CUTLOOM_CRASH_LOG=$log "$driver" \
      --gtest_filter=Verify.WhatTheKillLeft 2>/dev/null | grep -E '^(verdict|leftover)' || true)
    case "$verdict" in
      *"verdict ok"*) ok=$((ok + 1)) ;;
      *) losses=$((losses + 1)); echo "$mode trial $trial: ${verdict:-no verdict}"; cp "$log" "$dir/loss-$trial.log" ;;
    esac
    case "$verdict" in
      *leftover*) leftovers=$((leftovers + $(echo "$verdict" | sed -nE 's/.*leftover ([0-9]+).*/\1/p'))) ;;
    esac
    # Each trial starts afresh: what this one wrote is counted, then cleared (archives copy the media).
    find "$dir" \( -name '*.part' -o -name '*.clw2.*' -o -name '*.ini.*' \) -delete
    rm -rf "$dir/archives" "$dir/as" "$dir/voice"
  done
  line="$mode: $trials trials, $ok whole, $losses losses, $during killed inside a write, $notready not started, $leftovers temporary files left by killed writes"
  echo "$line"
  summary+=("$line")
done
echo "---"
printf '%s\n' "${summary[@]}"
