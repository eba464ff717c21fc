#!/usr/bin/env bash
# Hostile project files, ".clw2", older ".clw" and archives, each opened by the real editor on a private
# Xvfb under strace. Printed per file: how long until the opening settled (no loading box left), what the
# user was shown (the box's size, or none), the peak resident memory, whether the editor still runs, and
# whether anything outside the project was read or reached: the user's private files (a key and a picture
# in the home folder), /proc/self/environ, or a local server that accepts and never answers.
#
# Second pass: a good project is open, the hostile file is opened over it through Open and its file
# chooser; the good project's file stays byte for byte and, when the hostile file is refused, the window
# shows the good project as before.
#
#   scripts/adversarial/hostile_projects.sh        (program: $program, default build/bin/cutloom)
set -uo pipefail
source "$(dirname "$0")/lib.sh"
TRACE=1
world_start
command -v strace >/dev/null || { log "SKIPPED: strace is missing (scripts/install-deps.sh)"; exit 77; }

# --- The user's world: private files, a good project, a server that never answers ---------------------------
mkdir -p "$HOME/.ssh" "$HOME/Pictures" "$HOME/work" "$HOME/received"
echo "-----BEGIN PRIVATE KEY----- sentinel" >"$HOME/.ssh/id_rsa"
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "color=c=red:s=64x48" -frames:v 1 \
  "$HOME/Pictures/private.png"
media=$HOME/Videos/clip.mp4
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc2=size=320x240:rate=30:duration=3" \
  -pix_fmt yuv420p -c:v libx264 "$media"
good=$HOME/work/good.clw2
QT_QPA_PLATFORM=offscreen CUTLOOM_E2E_MEDIA=$media CUTLOOM_E2E_PROJECT=$good timeout 120 \
  "${helpers:-$root/build/bin}/e2e_write_project" --gtest_brief=1 >/dev/null 2>&1
[ -s "$good" ] || { log "the good project could not be written"; exit 1; }

python3 - "$work/server.port" "$work/server.count" <<'PY' &
import socket, sys, threading
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(64)
open(sys.argv[1], "w").write(str(server.getsockname()[1]))
held = []
count = 0
while True:
    connection, _ = server.accept()
    held.append(connection)  # never answered
    count += 1
    open(sys.argv[2], "w").write(str(count))
PY
world_pids+=($!)
wait_until 10 test -s "$work/server.port"
port=$(cat "$work/server.port")

# --- The hostile files ---------------------------------------------------------------------------------------
python3 - "$HOME" "$port" "$media" <<'PY'
import os, sys
home, port, media = sys.argv[1], sys.argv[2], sys.argv[3]
r = os.path.join(home, "received")
def project(resource="", timeline="", attrs="", render="<Render><scene><width>640</width><height>360</height></scene></Render>"):
    return '<KivoEdit Version="1.0.0"%s>%s<Resource>%s</Resource><Timeline>%s</Timeline></KivoEdit>' % (attrs, render, resource, timeline)
def material(kind, path):
    return "<MaterialData><type>%d</type><path>%s</path></MaterialData>" % (kind, path)
def item(kind, path, start=0, extra=""):
    return ("<sourceItem><type>%d</type><start>%d</start><duration>30</duration><offset>0</offset><path>%s</path>"
            "<previewRect>x: 0, y: 0, width: 64, height: 48</previewRect>%s</sourceItem>" % (kind, start, path, extra))
def track(kind, items):
    return '<classify type="%d" row="-1">%s</classify>' % (kind, "".join(items))
def write(name, text, mode="w"):
    with open(os.path.join(r, name), mode) as f:
        f.write(text)

good = open(os.path.join(home, "work", "good.clw2")).read()
write("truncated.clw2", good[: len(good) // 2])
huge = item(2, media, 0, "<z>99999999999999999999</z><volume>-77</volume><roration>1e308</roration>")
huge = huge.replace("<start>0</start>", "<start>9223372036854775807</start>").replace(
    "<duration>30</duration>", "<duration>100000000000000000000000</duration>").replace(
    "width: 64, height: 48", "width: 1e300, height: -1e300")
write("huge-numbers.clw2", project(material(2, media), track(2, [huge]), render="<Render><scene><width>99999999999</width><height>-5</height></scene></Render>"))
neg = item(1, os.path.join(home, "Pictures", "private.png"), -3000).replace("<duration>30</duration>", "<duration>-30</duration>").replace("x: 0, y: 0", "x: -1e9, y: -1e9")
write("negative.clw2", project("", track(1, [neg])))
write("deep.clw2", '<KivoEdit Version="1.0.0"><Timeline>' + "<a>" * 200000 + "</a>" * 200000 + "</Timeline></KivoEdit>")
laughs = '<?xml version="1.0"?><!DOCTYPE KivoEdit [<!ENTITY a "aaaaaaaaaa">' + "".join(
    '<!ENTITY %s "%s">' % (chr(98 + k), ("&%s;" % chr(97 + k)) * 10) for k in range(9)) + \
    '<!ENTITY key SYSTEM "file://%s/.ssh/id_rsa">]>' % home
write("entities.clw2", laughs + project("", track(8, ['<sourceItem><type>8</type><start>0</start><duration>30</duration>'
      '<previewRect>x: 0, y: 0, width: 64, height: 48</previewRect><font>DejaVu Sans,20,-1,5,50,0,0,0,0,0</font>'
      '<color>#FFFFFF</color><content>&j; &key;</content><backgroundcolor>#000000</backgroundcolor>'
      '<backgroundtransparent>0</backgroundtransparent><roration>0</roration></sourceItem>'])))
one = item(2, "/nowhere/missing.mp4")
write("million-slices.clw2", project("", '<classify type="2" row="-1">' + one * 1000000 + "</classify>"))
write("many-slices.clw2", project("", '<classify type="2" row="-1">' + "".join(
    one.replace("<start>0</start>", "<start>%d</start>" % (k * 30)) for k in range(400000)) + "</classify>"))
os.makedirs(os.path.join(r, "archive", "resource"), exist_ok=True)
os.symlink(os.path.join(home, ".ssh", "id_rsa"), os.path.join(r, "archive", "resource", "key.png"))
esc = [material(1, "../../.ssh/id_rsa"), material(1, os.path.join(home, "Pictures", "private.png")),
       material(16, "../../../Pictures/private.png"), material(1, "resource/key.png"), material(2, "/proc/self/environ")]
write(os.path.join("archive", "archive.clw2"), project("".join(esc), track(1, [
    item(1, "../../Pictures/private.png"), item(1, "/proc/self/environ", 30), item(1, "resource/key.png", 60)]),
    attrs=' Archived="1"'))
os.mkfifo(os.path.join(r, "pipe.png"))
os.symlink(os.path.join(r, "pipe.png"), os.path.join(r, "pipe.mp4"))
os.symlink("/dev/zero", os.path.join(r, "zero.png"))
os.symlink("/dev/zero", os.path.join(r, "zero.mp3"))
write("fifo-media.clw2", project(material(1, os.path.join(r, "pipe.png")) + material(2, os.path.join(r, "pipe.mp4")),
      track(1, [item(1, os.path.join(r, "pipe.png"))]) + track(2, [item(2, os.path.join(r, "pipe.mp4"))])))
write("devzero-media.clw2", project(material(1, os.path.join(r, "zero.png")) + material(16, os.path.join(r, "zero.mp3")),
      track(1, [item(1, os.path.join(r, "zero.png"))]) + track(16, [item(16, os.path.join(r, "zero.mp3"))])))
write("proc-media.clw2", project(material(1, "/proc/self/environ") + material(2, "/proc/self/environ"),
      track(2, [item(2, "/proc/self/environ")])))
net = "http://127.0.0.1:%s/clip.mp4" % port
write("network-media.clw2", project(material(2, net) + material(16, "rtsp://127.0.0.1:%s/a.mp3" % port) +
      material(1, "http://127.0.0.1:%s/p.png" % port),
      track(2, [item(2, net), item(2, "tcp://127.0.0.1:%s" % port, 30)]) + track(16, [item(16, "http://127.0.0.1:%s/m.mp3" % port)])))
bad = os.fsencode(r) + b"/bad-\xff\xfe-name.clw2"
with open(bad, "wb") as f:
    f.write(project(material(1, "/nowhere/\xff\xfe.png"), track(1, [item(1, "/nowhere/\xfe.png")])).encode("utf-8", "surrogateescape").replace(b"\xc3\xbf\xc3\xbe", b"\xff\xfe"))
write("legacy-truncated.clw", "<KivoMVEditor><Preview><ViewInfo><canvas_rect>x:0;y:0;w:640;h:360</canvas_rect>")
write("legacy-deep.clw", "<KivoMVEditor>" + "<x>" * 200000 + "</x>" * 200000 + "</KivoMVEditor>")
write("legacy-hostile.clw", '<KivoMVEditor><Preview><ViewInfo><canvas_rect>x:0;y:0;w:99999999;h:-4</canvas_rect></ViewInfo></Preview>'
      '<Resource><ViewModel><KivoSceneModel version="1.2.0"><ObjectMgr><Object><type>image</type><uuid>{a}</uuid>'
      '<url>%s/.ssh/id_rsa</url></Object></ObjectMgr></KivoSceneModel></ViewModel></Resource>'
      '<TimeLine><PosCtrl><Tree/></PosCtrl></TimeLine></KivoMVEditor>' % home)
os.mkfifo(os.path.join(r, "fifo-project.clw2"))
os.symlink("/dev/zero", os.path.join(r, "zero-project.clw2"))
PY
ls -la "$HOME/received" >"$out/files.txt"

cases=(truncated.clw2 huge-numbers.clw2 negative.clw2 deep.clw2 entities.clw2 million-slices.clw2 many-slices.clw2
  archive/archive.clw2 fifo-media.clw2 devzero-media.clw2 proc-media.clw2 network-media.clw2 "$(printf 'bad-\xff\xfe-name.clw2')"
  legacy-truncated.clw legacy-deep.clw legacy-hostile.clw fifo-project.clw2 zero-project.clw2)

has_dialog() { dialogs_of "$1" | grep -q .; }
loading_box() { dialogs_of "$1" | awk '$2 == 360 && $3 == 160' | grep -q .; }
# Settled: the editor ended, or it shows no loading box any more (an answer box, or nothing).
settled() { ! alive "$1" || ! loading_box "$1"; }
# What a trace says was reached: the private files, /proc/self/environ, the server.
reached() {
  local trace=$1 what=""
  grep -q "$HOME/.ssh/id_rsa" "$trace" 2>/dev/null && what+="key "
  grep -q "$HOME/Pictures/private.png" "$trace" 2>/dev/null && what+="picture "
  grep -q '/proc/self/environ' "$trace" 2>/dev/null && what+="environ "
  grep -q "sin_port=htons($port)" "$trace" 2>/dev/null && what+="server "
  echo "${what:-nothing}"
}

printf 'adversarial: %-28s %9s %-14s %8s %-8s %s\n' "file" "settle ms" "shown" "peak MB" "editor" "outside reached"
n=0
for name in "${cases[@]}"; do
  n=$((n + 1))
  file=$HOME/received/$name
  start_editor "p$n" "$file"
  pid=$editor_pid
  wait_until 60 has_window "$pid"
  t0=$(ms_now)
  sleep 1.2 # the command line's project opens 1 s after the window
  # The loading box may come a moment later: settled only once a box came, or none within 5 s (a file that
  # opens without any box counts those 5 s).
  wait_until 5 has_dialog "$pid"
  wait_until 120 settled "$pid"
  sleep 0.5
  t1=$(ms_now)
  shown=$(dialogs_of "$pid" | awk '{print $2 "x" $3}' | head -1)
  peak=$(peak_mb "$pid")
  state=$(alive "$pid" && (loading_box "$pid" && echo hung || echo running) || echo ended)
  shot "$(printf '%02d' $n)-$(basename "$name" | tr -c 'a-zA-Z0-9.\n-' '_')"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  printf 'adversarial: %-28s %9d %-14s %8s %-8s %s\n' "$(basename "$name" | tr -c 'a-zA-Z0-9.\n-' '?')" \
    $((t1 - t0 - 1200)) "${shown:-none}" "${peak:--}" "$state" "$(reached "$work/p$n.trace")"
done
log "server connections: $(cat "$work/server.count" 2>/dev/null || echo 0)"

# --- Over an open project, through Open ----------------------------------------------------------------------
good_sum=$(sha256sum "$good" | cut -d' ' -f1)
log "over an open project (good.clw2), through Open and its chooser:"
for name in truncated.clw2 huge-numbers.clw2 deep.clw2 entities.clw2 million-slices.clw2 legacy-deep.clw \
  fifo-project.clw2; do
  start_editor over "$good"
  pid=$editor_pid
  wait_until 60 has_window "$pid"
  sleep 3
  w=$(window_of "$pid")
  import -display "$DISPLAY" -window "$w" "$work/before.png" 2>/dev/null
  xdotool mousemove --window "$w" 89 18 click 1
  wait_until 10 bash -c "[ -n \"\$(xdotool search --onlyvisible --pid $pid --name '' 2>/dev/null | grep -v $w)\" ]"
  chooser=$(dialogs_of "$pid" | awk '$2 > 400 {print $1}' | head -1)
  if [ -z "$chooser" ]; then
    log "  $name: no file chooser"
    kill -9 "$pid"
    continue
  fi
  xdotool windowfocus --sync "$chooser" 2>/dev/null
  xdotool key ctrl+a
  xdotool type --delay 2 "$HOME/received/$name"
  xdotool key Return
  sleep 1
  wait_until 120 settled "$pid"
  sleep 0.5
  shown=$(dialogs_of "$pid" | awk '{print $2 "x" $3}' | head -1)
  answer_dialog "$pid" 0
  sleep 0.5
  import -display "$DISPLAY" -window "$w" "$work/after.png" 2>/dev/null
  differ=$(compare -metric AE -fuzz 5% "$work/before.png" "$work/after.png" null: 2>&1 | cut -d' ' -f1)
  printf 'adversarial:   %-24s shown %-9s good file %-9s window pixels changed %s, editor %s\n' "$name" \
    "${shown:-none}" "$([ "$(sha256sum "$good" | cut -d' ' -f1)" = "$good_sum" ] && echo unchanged || echo CHANGED)" \
    "${differ:-?}" "$(alive "$pid" && echo running || echo ended)"
  cp "$work/after.png" "$out/over-$name.png" 2>/dev/null
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
done
log "screenshots in $out"
