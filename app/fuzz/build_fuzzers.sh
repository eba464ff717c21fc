#!/usr/bin/env bash
# Builds the project-file reader fuzzer with clang's libFuzzer (ASan + UBSan) into build-fuzz/app/ and, with
# --run SECONDS, seeds a corpus (the files in works_seeds/) and runs it for that long. Outside CMake and CI.
#   app/fuzz/build_fuzzers.sh [--run SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build-fuzz/app"
mkdir -p "$out/obj"
cxx=$(command -v clang++-14 || command -v clang++)
# shellcheck disable=SC2046
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -fno-omit-frame-pointer -fPIC -I"$root/app" $(pkg-config --cflags Qt6Core pugixml))
compile() {  # prints the object of one source, built when missing or older than the source
  local src=$1 obj
  obj="$out/obj/$(echo "${src#$root/}" | tr '/' '_').o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then "$cxx" "${flags[@]}" -c "$src" -o "$obj"; fi
  echo "$obj"
}
objects=()
for src in app/works/works_encoding.cpp app/works/works_xml_reader.cpp app/works/works_xml_writer.cpp \
           app/works/works_xml_canonical.cpp app/works/works_xml_entries.cpp app/works/works_xml_fields.cpp \
           app/drawable/edit_time.cpp app/drawable/edit_types.cpp; do
  objects+=("$(compile "$root/$src")")
done
# shellcheck disable=SC2046
"$cxx" "${flags[@]}" -fsanitize=fuzzer "$root/app/fuzz/works_reader_fuzzer.cpp" "${objects[@]}" \
  -o "$out/works_reader_fuzzer" $(pkg-config --libs Qt6Core pugixml)
echo "built $out/works_reader_fuzzer"

if [ "${1:-}" = "--run" ]; then
  seconds=${2:?--run needs a number of seconds}
  mkdir -p "$out/works_corpus"
  cp "$root/app/fuzz/works_seeds/"*.clw2 "$out/works_corpus/"
  "$out/works_reader_fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -dict="$root/app/fuzz/works.dict" "$out/works_corpus"
fi
