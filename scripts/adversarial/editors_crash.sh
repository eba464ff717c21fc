#!/usr/bin/env bash
# Two editors on one project, and on two projects, each killed (kill -9) at a random instant while they edit
# and auto-save every 30 s. Each editor splits the project's clip with the mouse (the first editor's
# projects always hold an odd number of slices, the second's an even one, so every copy tells whose it is).
# After both are killed, two new editors start at the same time and answer every restore offer they show.
#
# Per trial and in total: the auto-saves each editor had made before its kill, the edits lost (an editor's
# latest auto-saved state that no copy on disk holds any more), the orphaned copies on disk, and the offers
# made (each orphaned copy is to be offered once, by one of the two new editors, and none is left).
#
#   scripts/adversarial/editors_crash.sh [TRIALS]     (TRIALS per layout, default 8)
set -uo pipefail
source "$(dirname "$0")/lib.sh"
trials=${1:-8}
world_start
RANDOM=$$

media=$HOME/Videos/clip.mp4
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc2=size=320x240:rate=30:duration=3" \
  -pix_fmt yuv420p -c:v libx264 "$media"
mkdir -p "$HOME/pristine"
for name in p q; do
  QT_QPA_PLATFORM=offscreen CUTLOOM_E2E_MEDIA=$media CUTLOOM_E2E_PROJECT=$HOME/pristine/$name.clw2 timeout 120 \
    "${helpers:-$root/build/bin}/e2e_write_project" --gtest_brief=1 >/dev/null 2>&1
done
[ -s "$HOME/pristine/p.clw2" ] || { log "the project could not be written"; exit 1; }
registry=$XDG_STATE_HOME/Cutloom/autosave

# split PID X: the play cursor to X on the ruler, the clip under it selected, Split.
split() {
  local w
  front "$1" || return
  w=$(window_of "$1")
  xdotool mousemove --window "$w" "$2" 548 click 1
  sleep 0.25
  xdotool mousemove --window "$w" "$2" 593 click 1
  sleep 0.25
  xdotool mousemove --window "$w" 235 507 click 1
  sleep 0.4
}
slices() { grep -o '<sourceItem>' "$1" 2>/dev/null | wc -l; }
# Every auto-save copy on disk: "slices path" per line (the registry's records and the older settings').
copies() {
  local entry copy
  {
    for entry in "$registry"/*.autosave; do
      if [ -f "$entry" ]; then
        copy=$(sed -n 's/^copy = //p' "$entry")
        if [ -f "$copy" ]; then echo "$(slices "$copy") $copy"; fi
      fi
    done
    for copy in "$HOME"/work/~temp_*.clw2; do
      if [ -f "$copy" ]; then echo "$(slices "$copy") $copy"; fi
    done
  } | sort -u
  return 0
}
# The latest auto-saved state of the editor whose slices have this parity, as the copies show it now (0:
# none).
latest() {
  local n
  n=$(copies | awk -v parity="$1" '$1 % 2 == parity {print $1}' | sort -n | tail -1)
  echo "${n:-0}"
}
# The offer boxes (320 x 140) an editor shows.
offer_of() { dialogs_of "$1" | awk '$2 == 320 && $3 == 140 {print $1}' | head -1; }

total_saves=0 total_lost=0 total_orphans=0 total_offers=0 total_left=0 total_twice=0
trial() {
  local layout=$1 n=$2 a b seen_a=0 seen_b=0 kill_a kill_b t0 now lost=0
  rm -rf "$registry" "$HOME/work"
  mkdir -p "$HOME/work"
  cp "$HOME/pristine/p.clw2" "$HOME/pristine/q.clw2" "$HOME/work/"
  start_editor "a$n" "$HOME/work/p.clw2"
  a=$editor_pid
  if [ "$layout" = same ]; then start_editor "b$n" "$HOME/work/p.clw2"; else start_editor "b$n" "$HOME/work/q.clw2"; fi
  b=$editor_pid
  wait_until 60 has_window "$a" && wait_until 60 has_window "$b"
  sleep 2.5
  split "$a" 135
  split "$a" 150 # a: 3 slices
  split "$b" 140 # b: 2 slices
  t0=$(ms_now)
  # The editors auto-save 30 s and 60 s after their start: some kills come before any, some between.
  kill_a=$((15000 + RANDOM % 60000))
  kill_b=$((15000 + RANDOM % 60000))
  local edited_a=0 edited_b=0
  while alive "$a" || alive "$b"; do
    now=$(($(ms_now) - t0))
    # The latest auto-save each editor made, as long as it runs.
    if alive "$a"; then seen_a=$(latest 1); fi
    if alive "$b"; then seen_b=$(latest 0); fi
    if alive "$a" && [ "$now" -ge "$kill_a" ]; then kill -9 "$a"; wait "$a" 2>/dev/null; fi
    if alive "$b" && [ "$now" -ge "$kill_b" ]; then kill -9 "$b"; wait "$b" 2>/dev/null; fi
    # More edits after a while, so a later auto-save has something new to take.
    if [ $edited_a = 0 ] && [ "$now" -ge 20000 ] && alive "$a"; then split "$a" 165 && split "$a" 180; edited_a=1; fi
    if [ $edited_b = 0 ] && [ "$now" -ge 25000 ] && alive "$b"; then split "$b" 160 && split "$b" 190; edited_b=1; fi
    sleep 0.2
  done
  local saves=0
  [ "$seen_a" -gt 0 ] && saves=$((saves + 1)) && [ "$(latest 1)" != "$seen_a" ] && lost=$((lost + 1))
  [ "$seen_b" -gt 0 ] && saves=$((saves + 1)) && [ "$(latest 0)" != "$seen_b" ] && lost=$((lost + 1))
  local orphans
  orphans=$(copies | wc -l)

  # Two editors start at once and answer every offer with "discard" (each copy was checked above).
  start_editor "c$n"
  local c=$editor_pid
  start_editor "d$n"
  local d=$editor_pid
  wait_until 60 has_window "$c" && wait_until 60 has_window "$d"
  local offers=0 quiet=0 box seen=" "
  sleep 2.5
  while [ $quiet -lt 40 ]; do
    box=""
    for pid in "$c" "$d"; do
      box=$(offer_of "$pid")
      [ -n "$box" ] || continue
      # Every offer is a box of its own: one seen before is still closing.
      if [ "${seen#* $box }" = "$seen" ]; then
        seen+="$box "
        [ $offers = 0 ] && [ "$n" = 1 ] && shot "offer-$layout"
        offers=$((offers + 1))
      fi
      answer_dialog "$pid" 0
      sleep 0.6
      break
    done
    if [ -z "$box" ]; then quiet=$((quiet + 1)); else quiet=0; fi
    sleep 0.15
  done
  local left
  left=$(copies | wc -l)
  kill -9 "$c" "$d" 2>/dev/null
  wait "$c" "$d" 2>/dev/null
  local twice=0
  [ "$offers" -gt "$orphans" ] && twice=$((offers - orphans))
  log "$layout #$n: killed at $((kill_a / 1000)) s and $((kill_b / 1000)) s; auto-saves taken $saves (slices $seen_a, $seen_b), lost $lost; orphaned copies $orphans, offers $offers, copies left $left"
  total_saves=$((total_saves + saves)) total_lost=$((total_lost + lost)) total_orphans=$((total_orphans + orphans))
  total_offers=$((total_offers + offers)) total_left=$((total_left + left)) total_twice=$((total_twice + twice))
}

for layout in same two; do
  for n in $(seq "$trials"); do trial "$layout" "$n"; done
done
log "TOTAL over $((2 * trials)) trials: editors with an auto-save taken $total_saves, edits lost $total_lost; orphaned copies $total_orphans, offers $total_offers (beyond one per copy: $total_twice), copies never offered $total_left"
