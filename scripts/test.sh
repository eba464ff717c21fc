#!/usr/bin/env bash
# Installs dependencies, builds, and runs the whole test suite headless.
#   scripts/test.sh              warnings as errors, format check, every test
#   scripts/test.sh --sanitize   ASan+UBSan build (build-asan/), every test
#   scripts/test.sh --tsan       TSan build (build-tsan/), the tests of the Qt-free libraries
# Extra arguments after the mode go to ctest (e.g. -R framedeck).
# The suite includes the end-to-end scenario (ctest label e2e: scripts/e2e.sh --ci on its own Xvfb); it reports
# itself skipped when Xvfb, xdotool or ImageMagick is missing. -LE e2e leaves it out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mode=default
case "${1:-}" in
  --sanitize) mode=address; shift ;;
  --tsan) mode=thread; shift ;;
esac

"$root/scripts/install-deps.sh"

case $mode in
  default) build=build; sanitize="" ;;
  address) build=build-asan; sanitize=address ;;
  thread) build=build-tsan; sanitize=thread ;;
esac

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCUTLOOM_WERROR=ON \
  -DCUTLOOM_SANITIZE="$sanitize" >/dev/null
cmake --build "$build" -j "$jobs"
if [ $mode = default ]; then
  cmake --build "$build" --target format-check
fi

# Headless environment: Qt offscreen, EGL on Mesa's software renderer, a private PulseAudio server with a
# null sink. Everything started here is stopped on exit, also on failure.
export QT_QPA_PLATFORM=offscreen
export LIBGL_ALWAYS_SOFTWARE=1
export EGL_PLATFORM=surfaceless
runtime=$(mktemp -d /tmp/cutloom-test.XXXXXX)
export XDG_RUNTIME_DIR="$runtime"
cleanup() {
  pulseaudio --kill >/dev/null 2>&1 || true
  # The server removes its own files as it goes: wait for it, so the removal below never races it.
  for _ in $(seq 50); do pulseaudio --check >/dev/null 2>&1 || break; sleep 0.1; done
  rm -rf "$runtime" 2>/dev/null || true
}
trap cleanup EXIT
pulseaudio -D --exit-idle-time=-1 -n --load=module-null-sink --load=module-native-protocol-unix \
  --log-target=file:"$runtime/pulse.log" >/dev/null 2>&1 || echo "test.sh: PulseAudio did not start; audio tests skip"

export ASAN_OPTIONS="detect_leaks=1:suppressions=$root/tests/sanitizers/asan.supp:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/sanitizers/ubsan.supp"
export TSAN_OPTIONS="suppressions=$root/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1"

ctest_args=(--test-dir "$build" --output-on-failure -j "$jobs" "$@")
status=0
if [ $mode = thread ]; then
  # TSan needs a narrow address-space randomisation; setarch -R turns it off where it is wider.
  runner=()
  if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 28)" -gt 28 ]; then runner=(setarch "$(uname -m)" -R); fi
  "${runner[@]}" ctest "${ctest_args[@]}" -L qtfree || status=$?
else
  ctest "${ctest_args[@]}" || status=$?
fi
exit $status
