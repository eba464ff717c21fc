#!/usr/bin/env bash
# Builds the host's media and Lottie loader fuzzers with clang's libFuzzer (ASan + UBSan) into
# build-fuzz/host/ and, with --run, seeds corpora (the fixture media; small animations made here) and runs
# each for 60 seconds. Outside CMake and CI.
#   host/fuzz/build_fuzzers.sh [--run MEDIA_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build-fuzz/host"
mkdir -p "$out/obj"
cxx=$(command -v clang++-14 || command -v clang++)
libs="libavformat libavcodec libavutil libswscale libswresample libavfilter rlottie"
# shellcheck disable=SC2046
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -fno-omit-frame-pointer
       -DFRAMEDECK_BUILDING -I"$root/framedeck/src" -I"$root/embedder/include" -I"$root/host/services/include"
       -I"$root/host/services/src" -I"$root/nimbic_core" $(pkg-config --cflags $libs))
compile() {  # prints the object of one source, built when missing or older than the source
  local src=$1 obj
  obj="$out/obj/$(echo "${src#$root/}" | tr '/' '_').o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then "$cxx" "${flags[@]}" -c "$src" -o "$obj"; fi
  echo "$obj"
}
media=()
while IFS= read -r src; do media+=("$(compile "$src")"); done < <(
  find "$root/framedeck/src" -name '*.cpp' ! -name framedeck_export.cpp | sort
  printf '%s\n' "$root/embedder/src/value.cpp" "$root/embedder/src/method_response.cpp" \
    "$root/host/services/src/handle_registry.cpp" "$root/host/services/src/media/decode_requests.cpp" \
    "$root/host/services/src/media/media_probe.cpp")
lottie=("$(compile "$root/host/services/src/lottie/lottie_animation.cpp")"
        "$(compile "$root/host/services/src/lottie/lottie_json_check.cpp")")
link() {  # target, objects...
  local target=$1; shift
  # shellcheck disable=SC2046
  "$cxx" "${flags[@]}" -fsanitize=fuzzer "$root/host/fuzz/$target.cpp" "$@" -o "$out/$target" \
    $(pkg-config --libs $libs) -lpthread
  echo "built $out/$target"
}
link media_loader_fuzzer "${media[@]}"
link lottie_loader_fuzzer "${lottie[@]}"

if [ "${1:-}" = "--run" ]; then
  media=${2:?--run needs the media folder}
  mkdir -p "$out/media_corpus" "$out/lottie_corpus"
  for f in clip.mov rotated90.mp4 subrip.mkv no_xing.mp3 tone.aac tone.wav animated.gif alpha.png photo.jpg \
           truncated.mp4 text.mp4; do
    cp "$media/$f" "$out/media_corpus/" 2>/dev/null || true
  done
  cp "$root/host/fuzz/lottie_seeds/"*.json "$out/lottie_corpus/"
  "$out/media_loader_fuzzer" -max_total_time=60 -max_len=131072 -timeout=20 -rss_limit_mb=4096 \
    "$out/media_corpus"
  "$out/lottie_loader_fuzzer" -max_total_time=60 -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
    -dict="$root/host/fuzz/lottie.dict" "$out/lottie_corpus"
fi
