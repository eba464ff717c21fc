#!/usr/bin/env bash
# kill -9 while the editor writes its files, and what the kill left, many times over.
#   scripts/adversarial/kill_during_saves.sh [trials] [modes...]          kills at random instants
#   scripts/adversarial/kill_during_saves.sh --every-call [modes...]      a kill at every file call in turn
# Modes (all by default): save (Ctrl+S), saveas (the first save of an untitled project into a new file),
# archive, autosave (the 30 s auto-save with its settings write) and record (a voice-over into its WAV; random
# kills only).
# Each trial starts the driver (tests/adversarial/crash_driver.cpp: the editor's works controller and host
# recorder, headless) on a project of a few hundred slices and waits until it works. Random kills: SIGKILL
# after a random delay while the driver repeats its write. Every call: the driver makes one write; strace
# (attached first) sends SIGKILL at the n-th call of one system call (openat, write, fsync, linkat, rename,
# unlink, ...), for n = 1, 2, ... until the write ends before it, for each call in turn. After each kill the
# verification does what the next start does (the sweeps) and checks: every project file is the old or the
# new version and opens; an archive's copies are whole; AppConfig.ini is the old or the new one and the
# auto-save copy it names (what the restore offer opens) is the latest one; the recording's WAV header
# matches its samples; and no file the write made stays that is none of its results (a stray). Prints the
# figures per mode and "losses: N", "strays: N" over all. Not part of the test suite (minutes per mode).
# Needs the build (build/ or $BUILD) with its tests, and strace for --every-call.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build}
driver=$build/bin/cutloom_crash_driver
every=
if [ "${1:-}" = --every-call ]; then
  every=1
  shift
  command -v strace >/dev/null || { echo "strace is missing (scripts/install-deps.sh)" >&2; exit 2; }
else
  trials=${1:-200}
  shift || true
fi
modes=("$@")
if [ ${#modes[@]} -eq 0 ]; then
  if [ -n "$every" ]; then modes=(save saveas archive autosave); else modes=(save saveas archive autosave record); fi
fi
[ -x "$driver" ] || { echo "no $driver: build the target cutloom_crash_driver first" >&2; exit 2; }

export QT_QPA_PLATFORM=offscreen LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless
work=$(mktemp -d /tmp/cutloom-crash.XXXXXX)
export XDG_RUNTIME_DIR=$work/runtime XDG_STATE_HOME=$work/state
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_STATE_HOME"
tracer=
cleanup() {
  [ -n "$tracer" ] && kill "$tracer" 2>/dev/null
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
# The calls strace kills at, in --every-call.
calls=(openat write pwrite64 fsync fdatasync close link linkat rename renameat renameat2 unlink unlinkat mkdir
  fchmod ftruncate copy_file_range)

# start MODE DIR [ONCE]: starts the driver; its pid in $pid; false when it did not get ready.
start() {
  log=$2/run.log
  rm -f "$log" "$2/go"  # before the start: the wait below must never read the previous trial's "ready"
  CUTLOOM_CRASH_MODE=$1 CUTLOOM_CRASH_DIR=$2 CUTLOOM_CRASH_ONCE=${3:-} "$driver" --gtest_filter=Crash.Run \
    >"$log" 2>"$2/run.err" &
  pid=$!
  for _ in $(seq 1200); do grep -q '^ready' "$log" 2>/dev/null && break; kill -0 $pid 2>/dev/null || break; sleep 0.05; done
  grep -q '^ready' "$log" && return 0
  notready=$((notready + 1))
  kill -9 $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  echo "$mode: did not start: $( (grep -E 'Failure|error|rror:' "$log" "$2/run.err" || true) | head -n 3 | tr '\n' ' ')"
  return 1
}

# verify MODE DIR WHAT: the next start's part and the checks; counts into ok, losses, strays.
verify() {
  local verdict
  verdict=$(CUTLOOM_CRASH_MODE=$1 CUTLOOM_CRASH_DIR=$2 CUTLOOM_CRASH_LOG=$2/run.log "$driver" \
    --gtest_filter=Verify.WhatTheKillLeft 2>/dev/null | grep -E '^(verdict|strays?) ' || true)
  case "$verdict" in
    *"verdict ok"*) ok=$((ok + 1)) ;;
    *) losses=$((losses + 1)); echo "$1 $3: $(echo "$verdict" | grep verdict || echo no verdict)"; cp "$2/run.log" "$2/loss-$RANDOM.log" ;;
  esac
  local found
  found=$(echo "$verdict" | sed -nE 's/^strays ([0-9]+)$/\1/p')
  strays=$((strays + ${found:-0}))
  echo "$verdict" | grep -E '^stray ' | sed "s/^/$1 $3: /" || true
  # Each trial starts afresh: what this one wrote is cleared, strays included; the project, its auto-save copy
  # and the settings stay, as they do for the next start.
  find "$2" -mindepth 1 -maxdepth 1 ! -name media ! -name 'p.clw2' ! -name '~temp_p.clw2' ! -name config ! -name '*.log' ! -name '*.err' \
    -exec rm -rf {} +
  rm -rf "$XDG_STATE_HOME/Cutloom/leftovers"
}

summary=()
all_losses=0 all_strays=0
for mode in "${modes[@]}"; do
  dir=$work/$mode
  mkdir -p "$dir"
  ln -sfn "$media" "$dir/media"
  ok=0 losses=0 during=0 notready=0 strays=0 kills=0
  if [ -n "$every" ]; then
    for call in "${calls[@]}"; do
      for n in $(seq 1 400); do
        start "$mode" "$dir" 1 || continue 2
        tracer_log=$work/strace.log
        strace -f -qq -p "$pid" -e trace="$call" -e inject="$call:signal=KILL:when=$n" -o /dev/null 2>"$tracer_log" &
        tracer=$!
        # Attached once the driver's threads are stopped and traced: its status says so.
        wait_attached() { grep -q "TracerPid:[[:space:]]*$tracer" "/proc/$pid/status" 2>/dev/null; }
        for _ in $(seq 200); do wait_attached && break; sleep 0.02; done
        sleep 0.2
        touch "$dir/go"
        status=0
        wait "$pid" 2>/dev/null || status=$?
        wait "$tracer" 2>/dev/null || true
        tracer=
        if [ "$status" -eq 137 ]; then
          kills=$((kills + 1))
          verify "$mode" "$dir" "killed at $call #$n"
        else
          verify "$mode" "$dir" "ended before $call #$n"
          break
        fi
      done
    done
    line="$mode: $kills kills at file calls, $ok whole, $losses losses, $strays strays, $notready not started"
  else
    for trial in $(seq "$trials"); do
      start "$mode" "$dir" || continue
      sleep "$(awk -v m="$(max_delay "$mode")" -v s="$RANDOM" 'BEGIN { srand(s); printf "%.3f", rand() * m / 1000 }')"
      kill -9 $pid 2>/dev/null || true
      wait $pid 2>/dev/null || true
      # Was a write under way: its "next" without a "done"?
      last=$(grep -E '^(next|done|failed|progress)' "$log" | tail -n 1 | cut -d' ' -f1 || true)
      [ "$last" = next ] || [ "$last" = progress ] && during=$((during + 1))
      verify "$mode" "$dir" "trial $trial"
    done
    line="$mode: $trials trials, $ok whole, $losses losses, $during killed inside a write, $strays strays, $notready not started"
  fi
  echo "$line"
  summary+=("$line")
  all_losses=$((all_losses + losses))
  all_strays=$((all_strays + strays))
done
echo "---"
printf '%s\n' "${summary[@]}"
echo "losses: $all_losses"
echo "strays: $all_strays"
