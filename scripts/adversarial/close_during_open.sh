#!/usr/bin/env bash
# Closing the window while a large project opens: a project of 400,000 slices (some 85 MB, under the
# editor's limits) is opened from the command line by the real editor on a private Xvfb, and the window's
# close button is pressed 1, 2 and 3 s after the loading box came. Printed per trial: the time from the close
# to the editor's exit, and its peak memory; for comparison, the close of an editor opening nothing and the
# whole open without a close. Set BUSY=N to run N busy loops beside it (a loaded machine).
#
#   scripts/adversarial/close_during_open.sh        (program: $program, default build/bin/cutloom)
set -uo pipefail
source "$(dirname "$0")/lib.sh"
world_start

busy_pids=()
for _ in $(seq "${BUSY:-0}"); do
  (while :; do :; done) &
  busy_pids+=($!)
done
stop_busy() { for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null; done; }
trap 'stop_busy; world_end' EXIT

mkdir -p "$HOME/received"
large=$HOME/received/large.clw2
python3 - "$large" <<'PY'
import sys
one = ("<sourceItem><type>2</type><start>%d</start><duration>30</duration><offset>0</offset>"
       "<path>/nowhere/missing.mp4</path><previewRect>x: 0, y: 0, width: 64, height: 48</previewRect></sourceItem>")
with open(sys.argv[1], "w") as f:
    f.write('<KivoEdit Version="1.0.0"><Render><scene><width>640</width><height>360</height></scene></Render>'
            '<Resource/><Timeline><classify type="2" row="-1">')
    for k in range(400000):
        f.write(one % (k * 30))
    f.write("</classify></Timeline></KivoEdit>")
PY
log "project: $(du -m "$large" | cut -f1) MB, $(grep -o '<sourceItem>' "$large" | wc -l) slices"

loading_box() { dialogs_of "$1" | awk '$2 == 360 && $3 == 160' | grep -q .; }
gone() { ! alive "$1"; }
not_loading() { ! alive "$1" || ! loading_box "$1"; }

# The close alone, for comparison: an editor with no project opening.
start_editor idle
pid=$editor_pid
wait_until 60 has_window "$pid"
sleep 2
t0=$(ms_now)
request_close "$(window_of "$pid")"
wait_until 60 gone "$pid" && log "close with no opening: exit after $(($(ms_now) - t0)) ms"
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null

for delay in 1 2 3; do
  start_editor "close$delay" "$large"
  pid=$editor_pid
  wait_until 60 has_window "$pid"
  if ! wait_until 30 loading_box "$pid"; then
    log "close $delay s in: no loading box came"
    kill -9 "$pid" 2>/dev/null
    continue
  fi
  sleep "$delay"
  still_loading=$(loading_box "$pid" && echo yes || echo no)
  t0=$(ms_now)
  request_close "$(window_of "$pid")"
  peak=$(peak_mb "$pid")
  if wait_until 300 gone "$pid"; then
    log "close $delay s into the open (still loading: $still_loading): exit after $(($(ms_now) - t0)) ms, peak ${peak:-?} MB"
  else
    log "close $delay s into the open: still running 300 s after the close"
    kill -9 "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
done

# The whole open, for comparison: until the loading box has gone.
start_editor whole "$large"
pid=$editor_pid
wait_until 60 has_window "$pid"
wait_until 30 loading_box "$pid"
t0=$(ms_now)
wait_until 600 not_loading "$pid"
log "the whole open without a close: $(($(ms_now) - t0)) ms, peak $(peak_mb "$pid") MB"
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
