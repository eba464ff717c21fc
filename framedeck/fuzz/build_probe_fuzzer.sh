#!/usr/bin/env bash
# Builds the probing fuzzer with clang's libFuzzer (ASan + UBSan) into build-fuzz/ and, with --run, seeds a
# corpus from the fixture media and runs it for 60 seconds. Outside CMake and CI.
#   framedeck/fuzz/build_probe_fuzzer.sh [--run MEDIA_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build-fuzz"
mkdir -p "$out/obj"
cxx=$(command -v clang++-14 || command -v clang++)
libs="libavformat libavcodec libavutil libswscale libswresample libavfilter"
# shellcheck disable=SC2046
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
       -DFRAMEDECK_BUILDING -I"$root/framedeck/src" $(pkg-config --cflags $libs))
objs=()
while IFS= read -r src; do
  obj="$out/obj/$(echo "${src#$root/}" | tr '/' '_').o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then "$cxx" "${flags[@]}" -c "$src" -o "$obj"; fi
  objs+=("$obj")
done < <(find "$root/framedeck/src" -name '*.cpp' ! -name framedeck_export.cpp | sort)
"$cxx" "${flags[@]}" -fsanitize=fuzzer "$root/framedeck/fuzz/probe_fuzzer.cpp" "${objs[@]}" -o "$out/probe_fuzzer" \
  $(pkg-config --libs $libs) -lpthread
echo "built $out/probe_fuzzer"
if [ "${1:-}" = "--run" ]; then
  media=${2:?--run needs the media folder}
  corpus="$out/corpus"
  mkdir -p "$corpus"
  for f in clip.mov rotated90.mp4 subrip.mkv unlisted_first.mkv no_xing.mp3 tone.aac animated.gif alpha.png \
           photo.jpg truncated.mp4 text.mp4; do
    cp "$media/$f" "$corpus/" 2>/dev/null || true
  done
  "$out/probe_fuzzer" -max_total_time=60 -max_len=131072 -timeout=20 -rss_limit_mb=4096 "$corpus"
fi
