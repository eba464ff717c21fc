#!/usr/bin/env bash
# Closes the real editor while it plays, again and again, and counts the LeakSanitizer reports its ends leave.
# The project holds a photo and two video slices; each round opens it, starts playback with Space and
# requests the window's close DELAY seconds later (default 1.4), while the slices' frame reads are in
# flight. Printed per round: whether the editor ended by itself, and whether its end reported a leak (the
# report is kept as round-N.log); at the end the count of reports over the rounds.
#
#   program=build-asan/bin/cutloom helpers=build-asan/bin scripts/adversarial/close_during_playback.sh [ROUNDS]
#
# Run it on an ASan build: with a plain build it says there is no leak checker and stops.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
rounds=${1:-60}
delay=${DELAY:-1.4}
world_start

# LeakSanitizer reports at the editor's end; third-party libraries' own leaks stay suppressed as in the suite.
export ASAN_OPTIONS="detect_leaks=1:suppressions=$root/tests/sanitizers/asan.supp:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
ldd "$program" | grep -q libasan || { log "no leak checker in $program (build it with --sanitize)"; exit 1; }

# --- The project: two video slices and a photo ------------------------------------------------------------
media=$HOME/Videos/clip.mp4
photo=$HOME/Pictures/photo.png
mkdir -p "$HOME/Pictures" "$HOME/work"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=6" \
  -pix_fmt yuv420p -c:v libx264 "$media"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc=size=1280x720" -frames:v 1 "$photo"
project=$HOME/work/playing.clw2
QT_QPA_PLATFORM=offscreen CUTLOOM_E2E_MEDIA=$media CUTLOOM_E2E_PROJECT=$project timeout 300 \
  "${helpers:-$root/build/bin}/e2e_write_project" --gtest_brief=1 >/dev/null 2>&1
[ -s "$project" ] || { log "the project could not be written"; exit 1; }
# A second video slice on a track of its own and the photo on a picture track, each as long as the first.
python3 - "$project" "$media" "$photo" <<'PY'
import re, sys
path, media, photo = sys.argv[1:]
text = open(path).read()
video = re.search(r'<classify type="2"[^>]*>.*?</classify>', text, re.S).group(0)
item = re.search(r"<sourceItem>.*?</sourceItem>", video, re.S).group(0)
picture = re.sub(r"<type>\d+</type>", "<type>1</type>", item, count=1).replace(media, photo)
material = "<MaterialData><type>1</type><path>%s</path></MaterialData>" % photo
text = text.replace(video, video + video + '<classify type="1" row="-1">%s</classify>' % picture, 1)
text = text.replace("</Resource>", material + "</Resource>", 1)
open(path, "w").write(text)
PY

# --- The rounds ----------------------------------------------------------------------------------------------
reports=0
ended=0
for n in $(seq "$rounds"); do
  start_editor "round-$n" "$project"
  pid=$editor_pid
  if ! wait_until 120 has_window "$pid"; then
    log "round $n: no window"
    kill -9 "$pid" 2>/dev/null
    continue
  fi
  # The project's pictures are up once the loading settles; then Space plays.
  sleep 3
  front "$pid"
  xdotool key space
  sleep "$delay"
  request_close "$(window_of "$pid")"
  if wait_until 60 bash -c "! kill -0 $pid 2>/dev/null"; then
    ended=$((ended + 1))
    state=ended
  else
    kill -9 "$pid" 2>/dev/null
    state="did not end (killed)"
  fi
  wait "$pid" 2>/dev/null
  if grep -q "ERROR: LeakSanitizer" "$work/round-$n.log"; then
    reports=$((reports + 1))
    cp "$work/round-$n.log" "$out/round-$n.log"
    log "round $n: $state; LEAK $(grep -m1 "SUMMARY: AddressSanitizer" "$work/round-$n.log")"
  else
    log "round $n: $state; no leak report"
  fi
done
log "$rounds closes during playback: $ended ended by themselves, $reports LeakSanitizer reports"
[ "$reports" -eq 0 ]
