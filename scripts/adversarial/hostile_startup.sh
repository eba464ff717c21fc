#!/usr/bin/env bash
# Start-up with a hostile sticker library and hostile settings files, measured: for each case the editor is
# started RUNS times on a private Xvfb; printed are the time from launch to the main window (ms), the peak
# resident memory (VmHWM, MB) 8 s after the window, and whether the editor then still answers: "closes" when
# its window's close request ends it within 10 s, "frozen" when its GUI thread does not get to it.
#
# Cases: the built-in library only (baseline); the library plus hostile stickers (a 60000 x 60000 Lottie of
# 4.5 KB, a 5000 x 5000 GIF of 300 pictures in 11 KB, a 4096 x 4096 GIF of 300 pictures, a FIFO, links to
# /dev/zero, JSON nested 200000 deep, a 20 MB file, garbage, a thumbnail that is a FIFO); the settings file
# as a link to /dev/zero, as a FIFO, as 200 MB; and everything at once.
#
#   scripts/adversarial/hostile_startup.sh [RUNS]      (program: $program, default build/bin/cutloom)
set -uo pipefail
source "$(dirname "$0")/lib.sh"
runs=${1:-3}
world_start

stickers=$XDG_DATA_HOME/Cutloom/gif
settings=$XDG_CONFIG_HOME/Cutloom/AppConfig.ini

make_hostile_stickers() {
  local folder=$stickers/hostile
  mkdir -p "$folder"
  python3 - "$folder" <<'PY'
import os, sys
folder = sys.argv[1]
def gif(side, frames):
    out = bytearray(b"GIF89a") + side.to_bytes(2, "little") * 2 + b"\x80\x00\x00" + b"\x00\x00\x00\xff\xff\xff"
    for _ in range(frames):
        out += b"\x21\xf9\x04\x00\x0a\x00\x00\x00" + b"\x2c" + b"\x00\x00\x00\x00\x01\x00\x01\x00\x00"
        out += b"\x02\x02\x44\x01\x00"
    return bytes(out + b"\x3b")
open(os.path.join(folder, "many.gif"), "wb").write(gif(5000, 300))
open(os.path.join(folder, "big.gif"), "wb").write(gif(4096, 300))
layer = ('{"ty":4,"ind":1,"ip":0,"op":61,"st":0,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},'
         '"p":{"a":0,"k":[0,0,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},'
         '"shapes":[{"ty":"rc","d":1,"s":{"a":0,"k":[60000,60000]},"p":{"a":0,"k":[30000,30000]},'
         '"r":{"a":0,"k":0}},{"ty":"fl","c":{"a":0,"k":[0,1,0,1]},"o":{"a":0,"k":100}}]}')
huge = '{"v":"5.5.2","fr":30,"ip":0,"op":61,"w":60000,"h":60000,"layers":[' + ",".join([layer] * 12) + "]}"
open(os.path.join(folder, "huge.json"), "w").write(huge)
open(os.path.join(folder, "deep.json"), "w").write("[" * 200000 + "]" * 200000)
open(os.path.join(folder, "garbage.gif"), "wb").write(b"GIF89a\x10\x00\x10\x00" + os.urandom(4000))
open(os.path.join(folder, "garbage.json"), "wb").write(os.urandom(4000))
with open(os.path.join(folder, "large.gif"), "wb") as f:
    f.write(gif(64, 1)[:-1])
    f.truncate(20 * 1024 * 1024)
PY
  mkfifo "$folder/pipe.gif" "$folder/covered_cache.png"
  cp "$folder/big.gif" "$folder/covered.gif"
  ln -sf /dev/zero "$folder/zero.gif"
  ln -sf /dev/zero "$folder/zero.json"
  log "hostile stickers: $(ls "$folder" | wc -l) files, $(du -sh --apparent-size "$folder" | cut -f1) apparent"
}

set_settings() {
  rm -f "$settings"
  mkdir -p "$(dirname "$settings")"
  case $1 in
    plain) : ;;
    zero) ln -s /dev/zero "$settings" ;;
    fifo) mkfifo "$settings" ;;
    huge) printf '[Audio]\nInputDevice = mic\n' >"$settings" && truncate -s 200M "$settings" ;;
  esac
}

# measure NAME: one start; prints "ms MB alive".
measure() {
  local t0 t1 pid peak state
  t0=$(ms_now)
  start_editor "$1"
  pid=$editor_pid
  if ! wait_until 60 has_window "$pid"; then
    echo "none - $(alive "$pid" && echo hung || echo ended)"
    kill -9 "$pid" 2>/dev/null
    return
  fi
  t1=$(ms_now)
  sleep 8
  if alive "$pid"; then
    peak=$(peak_mb "$pid")
    [ "$1" = shot ] && shot startup
    # Responsive: the window's close request ends it (nothing unsaved) within 10 s.
    request_close "$(window_of "$pid")"
    if wait_until 10 bash -c "! kill -0 $pid 2>/dev/null"; then state=closes; else state=frozen; fi
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  else
    wait "$pid"
    state="ended($?)"
    peak=-
    cp "$work/$1.log" "$out/$1-ended.log" 2>/dev/null
  fi
  echo "$((t1 - t0)) $peak $state"
}

report() {
  local name=$1 ms=() mb=() line states=""
  for _ in $(seq "$runs"); do
    line=$(measure "$name")
    read -r a b c <<<"$line"
    ms+=("$a") mb+=("$b") states+="$c "
  done
  printf 'adversarial: %-34s window ms: %-22s peak MB: %-18s %s\n' "$name" "${ms[*]}" "${mb[*]}" "$states"
}

# The first start installs the built-in library; every measured start is a later one.
set_settings plain
measure warmup >/dev/null
report "baseline"
make_hostile_stickers
report "hostile stickers"
measure shot >/dev/null
for kind in zero fifo huge; do
  set_settings "$kind"
  report "hostile stickers + settings $kind"
done
log "screenshot of a start with hostile stickers: $out/startup.png"
