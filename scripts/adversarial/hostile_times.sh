#!/usr/bin/env bash
# Projects whose slices have impossible times (a start or length of 1e20, "nan", "inf", negative, between
# frames, a word, missing), each opened by the real editor on a private Xvfb from the command line, the box
# it shows answered, then saved with Ctrl+S. Printed per file: the box shown (or none), the slices in the
# file and in the saved file, and the slices lost without a word (lost while no box was shown). The last
# line sums them: "slices lost silently: N".
#
#   scripts/adversarial/hostile_times.sh        (program: $program, default build/bin/cutloom)
set -uo pipefail
source "$(dirname "$0")/lib.sh"
world_start

mkdir -p "$HOME/received"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "color=c=blue:s=64x48" -frames:v 1 \
  "$HOME/received/still.png"

python3 - "$HOME/received" <<'PY'
import os, sys
r = sys.argv[1]
png = os.path.join(r, "still.png")
def item(start, duration):
    s = "<sourceItem><type>1</type>"
    if start is not None: s += "<start>%s</start>" % start
    if duration is not None: s += "<duration>%s</duration>" % duration
    return s + "<path>%s</path><previewRect>x: 0, y: 0, width: 64, height: 48</previewRect></sourceItem>" % png
def project(items):
    return ('<KivoEdit Version="1.0.0"><Render><scene><width>640</width><height>360</height></scene></Render>'
            '<Resource><MaterialData><type>1</type><path>%s</path></MaterialData></Resource><Timeline>'
            '<classify type="1" row="-1">%s</classify></Timeline></KivoEdit>' % (png, "".join(items)))
good = [item(300, 30), item(600, 30)]
cases = {
    "start-1e20": ("1e20", 30), "length-1e20": (90, "1e20"), "length-nan": (90, "nan"), "start-nan": ("nan", 30),
    "start-inf": ("inf", 30), "length-inf": (0, "inf"), "start-negative": (-90, 30), "length-negative": (90, -30),
    "start-between-frames": ("12.5", 30), "start-word": ("soon", 30), "no-start": (None, 30),
    "start-beyond-64-bits": ("100000000000000000000000", 30), "start-huge-integer": (9000000000000000000, 30),
}
for name, (start, duration) in cases.items():
    with open(os.path.join(r, name + ".clw2"), "w") as f:
        f.write(project([good[0], item(start, duration), good[1]]))
# Every kind of impossible time in one project.
with open(os.path.join(r, "all-at-once.clw2"), "w") as f:
    f.write(project(good + [item(s, d) for s, d in cases.values()]))
PY

slices() { grep -o '<sourceItem>' "$1" 2>/dev/null | wc -l; }
has_dialog() { dialogs_of "$1" | grep -q .; }
loading_box() { dialogs_of "$1" | awk '$2 == 360 && $3 == 160' | grep -q .; }
settled() { ! alive "$1" || ! loading_box "$1"; }
changed_from() { [ "$(sha256sum "$1" | cut -d' ' -f1)" != "$2" ]; }

printf 'adversarial: %-24s %-10s %6s %6s %6s\n' "file" "box" "slices" "saved" "silent"
silent_total=0
boxes=0
n=0
for file in "$HOME"/received/*.clw2; do
  n=$((n + 1))
  name=$(basename "$file" .clw2)
  before=$(slices "$file")
  sum=$(sha256sum "$file" | cut -d' ' -f1)
  start_editor "t$n" "$file"
  pid=$editor_pid
  wait_until 60 has_window "$pid"
  sleep 1.2 # the command line's project opens 1 s after the window
  wait_until 5 has_dialog "$pid"
  wait_until 60 settled "$pid"
  sleep 0.5
  box=$(dialogs_of "$pid" | awk '{print $2 "x" $3}' | head -1)
  [ -n "$box" ] && { boxes=$((boxes + 1)); answer_dialog "$pid" 0; }
  front "$pid"
  xdotool key ctrl+s
  wait_until 20 changed_from "$file" "$sum" || log "$name: Ctrl+S wrote nothing"
  after=$(slices "$file")
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  lost=$((before - after))
  silent=0
  [ -z "$box" ] && [ "$lost" -gt 0 ] && silent=$lost
  silent_total=$((silent_total + silent))
  printf 'adversarial: %-24s %-10s %6d %6d %6d\n' "$name" "${box:-none}" "$before" "$after" "$silent"
done
log "files: $n, repaired boxes shown: $boxes"
log "slices lost silently: $silent_total"
