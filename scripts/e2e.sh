#!/usr/bin/env bash
# End-to-end acceptance: the whole editor driven as a user drives it, on a private Xvfb (1600x1000, the xcb
# platform, EGL on Mesa llvmpipe), a private PulseAudio server with a null sink and a temporary HOME with XDG
# folders. Clicks go where the window geometry (xdotool) and the main window's layout put things; every check
# is made from outside: screenshots, the sink's monitor, the files the program writes.
#
#   scripts/e2e.sh            the 1080p scenario (1920x1080, 10 s) with the program as scripts/run.sh builds
#                             it; prints the export time
#   scripts/e2e.sh --ci       the CI scenario (320x240, 3 s); ctest runs it with --program/--helpers/--out
# Options: --program FILE (the cutloom binary), --helpers DIR (e2e_wm_close, e2e_write_project),
#          --out DIR (screenshots, logs, the export's probe; default build/e2e or build/e2e-1080p).
# Exit status: 0 when every step passed or reported "not yet available", 1 on a failure, 77 when a tool is
# missing (skipped).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

mode=full
program=""
helpers=""
out=""
while [ $# -gt 0 ]; do
  case $1 in
    --ci) mode=ci ;;
    --program) program=$2; shift ;;
    --helpers) helpers=$2; shift ;;
    --out) out=$2; shift ;;
    *) echo "e2e: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done

missing=()
for tool in Xvfb xdotool import convert compare identify ffmpeg ffprobe pulseaudio pactl parec sox; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "e2e: SKIPPED: missing ${missing[*]} (scripts/install-deps.sh installs them)"
  exit 77
fi

if [ $mode = full ]; then
  # The program as scripts/run.sh builds it; the helpers from the test build.
  if [ -z "$program" ]; then
    "$root/scripts/install-deps.sh" >/dev/null
    cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCUTLOOM_BUILD_TESTS=OFF \
      -DCUTLOOM_BUILD_BENCH=OFF >/dev/null
    cmake --build "$root/build-release" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-4}" --target cutloom >/dev/null || exit 1
    program=$root/build-release/bin/cutloom
  fi
  if [ -z "$helpers" ]; then
    cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
    cmake --build "$root/build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-4}" --target e2e_wm_close e2e_write_project >/dev/null || exit 1
    helpers=$root/build/bin
  fi
  : "${out:=$root/build/e2e-1080p}"
  width=1920 height=1080 seconds=10
else
  : "${program:=$root/build/bin/cutloom}"
  : "${helpers:=$root/build/bin}"
  : "${out:=$root/build/e2e}"
  width=320 height=240 seconds=3
fi
for file in "$program" "$helpers/e2e_wm_close" "$helpers/e2e_write_project"; do
  [ -x "$file" ] || { echo "e2e: $file is missing; build it first" >&2; exit 1; }
done

rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d /tmp/cutloom-e2e.XXXXXX)
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_STATE_HOME=$HOME/.local/state
export XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$HOME"/{Documents,Desktop,Downloads,Music,Pictures,Videos} "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cat >"$XDG_CONFIG_HOME/user-dirs.dirs" <<'EOF'
XDG_DESKTOP_DIR="$HOME/Desktop"
XDG_DOCUMENTS_DIR="$HOME/Documents"
XDG_DOWNLOAD_DIR="$HOME/Downloads"
XDG_MUSIC_DIR="$HOME/Music"
XDG_PICTURES_DIR="$HOME/Pictures"
XDG_VIDEOS_DIR="$HOME/Videos"
EOF
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS EGL_PLATFORM SESSION_MANAGER

xvfb_pid="" program_pid="" parec_pid="" # parec_pid: the sound recorder
cleanup() {
  [ -n "$parec_pid" ] && kill "$parec_pid" 2>/dev/null
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill "$program_pid" 2>/dev/null
    sleep 1
    kill -9 "$program_pid" 2>/dev/null
  fi
  pulseaudio --kill >/dev/null 2>&1
  for _ in $(seq 30); do pulseaudio --check >/dev/null 2>&1 || break; sleep 0.1; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work" 2>/dev/null
}
trap cleanup EXIT

log() { echo "e2e: $*"; }
passed=() unavailable=() failed=()
shot_index=0
# A screenshot of the whole screen into the output folder, numbered in step order.
shot() {
  shot_index=$((shot_index + 1))
  import -display "$DISPLAY" -window root "$(printf '%s/%02d-%s.png' "$out" "$shot_index" "$1")" 2>/dev/null
}
pass() { passed+=("$1"); log "PASS  $1${2:+: $2}"; }
not_yet() { unavailable+=("$1"); log "NOT YET AVAILABLE  $1: $2"; shot "not-yet-$3"; }
fail() { failed+=("$1"); log "FAIL  $1: $2"; shot "fail-$3"; }
# Ends the run: later steps need what failed.
fatal() {
  fail "$1" "$2" "$3"
  summary
  exit 1
}
summary() {
  log "passed: ${#passed[@]}, not yet available: ${#unavailable[@]}, failed: ${#failed[@]}"
  for s in "${unavailable[@]}"; do log "  not yet available: $s"; done
  for s in "${failed[@]}"; do log "  failed: $s"; done
  cp "$work"/*.log "$out/" 2>/dev/null
  log "screenshots and logs in $out"
}
# wait_until SECONDS COMMAND...: polls every 0.1 s; false at the limit.
wait_until() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# --- Pixels (window coordinates) ---------------------------------------------------------------------------
window_shot() { import -display "$DISPLAY" -window "$wid" "$1" 2>/dev/null; }
# Pixel classes, as ImageMagick operators that leave a mask (white where the class holds). No -fx: it takes
# seconds per rectangle here.
mask_ops() {
  case $1 in
    colourful) echo "-colorspace HCL -channel G -separate +channel -threshold 40%" ;; # chroma above 0.4
    dark) echo "-colorspace Gray -threshold 55% -negate" ;;
    not-grey) echo "-fuzz 4% -transparent rgb(50,50,50) -alpha extract" ;; # not the preview's background
    red) echo "-fuzz 15% -transparent rgb(255,0,0) -alpha extract -negate" ;; # the selection frame
    blue) echo "-fuzz 15% -transparent rgb(0,159,255) -alpha extract -negate" ;; # buttons, current tab
  esac
}
# mask FILE X Y W H CLASS: the class's mask of the rectangle, as a PNG on stdout.
mask() {
  # shellcheck disable=SC2046
  convert "$1" -crop "$4x$5+$2+$3" +repage -alpha off $(mask_ops "$6") png:- 2>/dev/null
}
# count FILE X Y W H CLASS: pixels of the rectangle in the class.
count() {
  local n
  n=$(mask "$@" | convert png:- -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)
  echo "${n:-0}"
}
# bbox FILE X Y W H CLASS: "W H X Y" of the class's pixels, in window coordinates.
bbox() {
  local box
  box=$(mask "$@" | convert png:- -bordercolor black -border 1 -trim -format '%w %h %X %Y' info: 2>/dev/null) ||
    return 1
  set -- "$2" "$3" $box
  [ "${3:-0}" -gt 1 ] || return 1
  echo "$3 $4 $(($5 + $1 - 1)) $(($6 + $2 - 1))"
}
# differ A B X Y W H: pixels of the rectangle that differ by more than 5 %.
differ() {
  convert "$1" -crop "$5x$6+$3+$4" +repage "$work/da.png" 2>/dev/null
  convert "$2" -crop "$5x$6+$3+$4" +repage "$work/db.png" 2>/dev/null
  compare -metric AE -fuzz 5% "$work/da.png" "$work/db.png" null: 2>&1 | cut -d' ' -f1 | cut -d. -f1
}
first_column() {
  mask "$1" "$2" "$3" "$4" "$5" "$6" | convert png:- -scale "${4}x1!" txt:- 2>/dev/null |
    awk -F'[ ,:()]+' -v f="$7" -v x0="$2" 'NR>1 && $3/255 >= f {print x0 + $1; exit}'
}

# --- The window and the layout ------------------------------------------------------------------------------
# The main window's layout at 1280x760 (menu strip 38 px; the upper split's minimum 440 px holds the resource
# pane at 55 % of the width less the 4 px divider, the preview with its 30 px player bar; below, the 52 px edit
# toolbar over the timeline).
MENU_H=38
left_panel() { echo "0 $MENU_H 702 440"; } # x y w h
PREVIEW_X=706 PREVIEW_Y=$MENU_H PREVIEW_W=574 PREVIEW_H=410
TIME_X=706 TIME_Y=448 TIME_W=200 TIME_H=30
TOOLBAR_Y=482 TOOLBAR_W=1280 TOOLBAR_H=52
ADD_BUTTON="163 61" FIRST_TILE="169 124"

focus_main() { xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"; }
click_at() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }
# drag X0 Y0 X1 Y1 in ten steps, as a hand does.
drag() {
  xdotool mousemove --window "$wid" "$1" "$2" mousedown 1
  sleep 0.1
  for i in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove --window "$wid" $(($1 + ($3 - $1) * i / 10)) $(($2 + ($4 - $2) * i / 10))
    sleep 0.03
  done
  sleep 0.2
  xdotool mouseup 1
}
# The visible top-level windows other than the main window: "id width height x y" per line.
other_windows() {
  local w
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    [ "$w" = "$wid" ] && continue
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
    [ "$WIDTH" -ge 1600 ] && continue # the root window
    echo "$w $WIDTH $HEIGHT $X $Y"
  done
}
dialog_of_size() { other_windows | awk -v w="$1" -v h="$2" '$2==w && $3==h {print; exit}' | grep .; }
any_dialog() { other_windows | head -1 | grep .; }
no_dialog() { ! any_dialog >/dev/null; }

# --- Media, sound, X ----------------------------------------------------------------------------------------
media=$HOME/Videos/clip.mp4
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc2=size=${width}x${height}:rate=30:duration=$seconds" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" -c:v libx264 -preset veryfast \
  -pix_fmt yuv420p -c:a aac -ac 2 -shortest "$media" || { log "ffmpeg could not make the media"; exit 1; }
project=$HOME/Documents/project.clw2
joined=$HOME/Documents/joined.clw2 # the clip twice, joined by a transition (step 8)
QT_QPA_PLATFORM=offscreen LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless CUTLOOM_E2E_MEDIA=$media \
  CUTLOOM_E2E_PROJECT=$project CUTLOOM_E2E_JOINED=$joined timeout 120 "$helpers/e2e_write_project" --gtest_brief=1 \
  >"$work/write_project.log" 2>&1
[ -s "$project" ] && [ -s "$joined" ] || { cat "$work/write_project.log"; log "the project helper wrote nothing"; exit 1; }

pulseaudio -D --exit-idle-time=-1 -n --load="module-null-sink sink_name=e2e_sink" \
  --load=module-native-protocol-unix --log-target=file:"$work/pulse.log" >/dev/null 2>&1 ||
  { log "PulseAudio did not start"; exit 1; }
pactl set-default-sink e2e_sink

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_until 20 test -s "$work/display" || { log "Xvfb did not start"; exit 1; }
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY
log "display $DISPLAY, out $out"

# The item's rectangle in the project file: "x y w h" (centre from the scene centre, size), scene pixels.
preview_rect() {
  grep -o '<previewRect>[^<]*</previewRect>' "$1" | head -1 |
    sed -E 's/.*x: (-?[0-9.]+), y: (-?[0-9.]+), width: ([0-9.]+), height: ([0-9.]+).*/\1 \2 \3 \4/'
}

# === Step 1: cutloom project.clw2 =============================================================================
start_ms=$(date +%s%3N)
LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb "$program" "$project" >"$work/program.log" 2>&1 &
program_pid=$!
wid=""
find_window() { wid=$(xdotool search --onlyvisible --classname cutloom 2>/dev/null | head -1); [ -n "$wid" ]; }
wait_until 60 find_window || fatal "start" "no window within 60 s" start
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 1280 ] && [ "$HEIGHT" = 760 ] && pass "start: window 1280x760" ||
  fail "start: window 1280x760" "window is ${WIDTH}x$HEIGHT" start
# The project opens about 1 s after the start: wait for its item in the preview (at most 6 s).
project_shown() {
  window_shot "$work/w.png" &&
    [ "$(count "$work/w.png" $PREVIEW_X $PREVIEW_Y $PREVIEW_W $PREVIEW_H colourful)" -gt 500 ]
}
wait_until 6 project_shown
shot opened
# The menu strip's commands sit at its left, the project name in its centre.
menu_items=$(count "$work/w.png" 0 4 400 30 dark)
menu_name=$(count "$work/w.png" 440 4 400 30 dark)
has_menu=0
[ "${menu_items:-0}" -gt 30 ] && has_menu=1
project_items=$(count "$work/w.png" $PREVIEW_X $PREVIEW_Y $PREVIEW_W $PREVIEW_H colourful)
opened=0
[ "${project_items:-0}" -gt 500 ] && opened=1
if [ $has_menu = 0 ]; then
  not_yet "project name in the menu bar" "no menu bar commands" menu-bar
elif [ "${menu_name:-0}" -gt 20 ]; then
  pass "project name in the menu bar"
else
  fail "project name in the menu bar" "the menu strip's centre is empty" menu-name
fi
if [ $opened = 1 ]; then
  pass "command-line open: the item shows in the preview"
elif [ $has_menu = 0 ]; then
  not_yet "command-line open" "the project did not open and there is no menu bar; importing instead" open
else
  fail "command-line open" "the preview shows no item" open
fi

# Without the command-line open: the same media through the resource pane's Add and a drop on the preview.
if [ $opened = 0 ]; then
  # shellcheck disable=SC2086
  click_at $ADD_BUTTON
  file_dialog=$(wait_until 10 any_dialog && any_dialog | awk '{print $1}')
  [ -n "$file_dialog" ] || fatal "import: file dialog" "Add opened no dialog" add
  shot file-dialog
  xdotool windowfocus --sync "$file_dialog"
  xdotool key ctrl+a
  xdotool type --delay 2 "$media"
  xdotool key Return
  wait_until 10 no_dialog || fatal "import: file dialog" "the dialog stayed open" add-close
  tile() { window_shot "$work/t.png" && [ "$(count "$work/t.png" 112 80 590 120 colourful)" -gt 300 ]; }
  wait_until 15 tile || fatal "import: tile" "no tile with a thumbnail" tile
  pass "import through Add (file dialog)"
  # shellcheck disable=SC2086
  drag $FIRST_TILE $((PREVIEW_X + PREVIEW_W / 2)) $((PREVIEW_Y + PREVIEW_H / 2))
  dropped() { window_shot "$work/t.png" && [ "$(count "$work/t.png" $PREVIEW_X $PREVIEW_Y $PREVIEW_W $PREVIEW_H colourful)" -gt 500 ]; }
  wait_until 15 dropped || fatal "drop on the preview" "the preview shows no item" drop
  pass "drop on the preview"
  shot dropped
  # The drop selects the new slice: a click on the preview area's top left corner (grey margin, away from
  # every handle) clears the selection.
  click_at $((PREVIEW_X + 2)) $((PREVIEW_Y + 2))
  sleep 0.5
fi

# The scene's place on screen (the black canvas in the grey preview area) gives previewScale.
window_shot "$work/w.png"
read -r scene_w scene_h scene_x scene_y < <(bbox "$work/w.png" $PREVIEW_X $PREVIEW_Y $PREVIEW_W $PREVIEW_H not-grey)
[ -n "${scene_w:-}" ] || fatal "scene" "no canvas in the preview area" scene
scale=$(awk -v d="$scene_w" -v s="$width" 'BEGIN {printf "%.6f", d / s}')
if [ $opened = 1 ]; then
  read -r item_x item_y item_w item_h < <(preview_rect "$project")
else
  item_x=0 item_y=0 item_w=$width item_h=$height
fi
# The item's rectangle on screen.
read -r il it iw ih < <(awk -v sx="$scene_x" -v sy="$scene_y" -v sw="$scene_w" -v sh="$scene_h" -v k="$scale" \
  -v x="$item_x" -v y="$item_y" -v w="$item_w" -v h="$item_h" \
  'BEGIN {cx = sx + sw / 2 + x * k; cy = sy + sh / 2 + y * k; printf "%d %d %d %d", cx - w * k / 2, cy - h * k / 2, w * k, h * k}')
item_cx=$((il + iw / 2)) item_cy=$((it + ih / 2))
log "scene ${scene_w}x$scene_h at $scene_x,$scene_y (previewScale $scale); item ${iw}x$ih at $il,$it"

# === Step 2: click the preview item ===========================================================================
# Red on the item's four edges (5 px strips), before and after the click.
edge_red() {
  local f=$1 a b c d
  a=$(count "$f" $((il - 2)) "$it" 5 "$ih" red)
  b=$(count "$f" $((il + iw - 3)) "$it" 5 "$ih" red)
  c=$(count "$f" "$il" $((it - 2)) "$iw" 5 red)
  d=$(count "$f" "$il" $((it + ih - 3)) "$iw" 5 red)
  echo $((a + b + c + d))
}
red_before=$(edge_red "$work/w.png")
click_at $item_cx $item_cy
selected() { window_shot "$work/s.png" && [ $(($(edge_red "$work/s.png") - red_before)) -gt $((iw + ih)) ]; }
if wait_until 5 selected; then
  pass "click the item: selection frame and handles" "red on the edges $red_before -> $(edge_red "$work/s.png")"
else
  fail "click the item: selection frame and handles" "red on the edges $red_before -> $(edge_red "$work/s.png")" select
fi
shot selected

# === Step 3: drag it 40 px right, Ctrl+S =======================================================================
frame_left() { first_column "$1" $((il - 20)) "$it" 80 "$ih" red 0.5; }
left_before=$(frame_left "$work/s.png")
saved_before=$(stat -c %Y.%s "$project")
drag $item_cx $item_cy $((item_cx + 40)) $item_cy
sleep 0.5
window_shot "$work/d.png"
left_after=$(frame_left "$work/d.png")
shot dragged
if [ -n "$left_before" ] && [ -n "$left_after" ] && [ $((left_after - left_before)) -ge 38 ] &&
  [ $((left_after - left_before)) -le 42 ]; then
  pass "drag 40 px right" "frame's left edge $left_before -> $left_after"
else
  fail "drag 40 px right" "frame's left edge ${left_before:-none} -> ${left_after:-none}" drag
fi
focus_main
xdotool key ctrl+s
saved() { [ "$(stat -c %Y.%s "$project")" != "$saved_before" ]; }
if [ $opened = 1 ] && wait_until 5 saved; then
  read -r new_x _ < <(preview_rect "$project")
  if awk -v a="$item_x" -v b="$new_x" -v k="$scale" 'BEGIN {d = b - a - 40 / k; exit !(d <= 1 && d >= -1)}'; then
    pass "Ctrl+S: saved x grew by 40 / previewScale" "$item_x -> $new_x"
  else
    fail "Ctrl+S: saved x grew by 40 / previewScale" "$item_x -> $new_x, expected +$(awk -v k="$scale" 'BEGIN {print 40 / k}')" save
  fi
  item_x=$new_x
elif [ $has_menu = 0 ]; then
  not_yet "Ctrl+S" "no project controller (the project file is unchanged, no menu bar)" save
else
  fail "Ctrl+S" "the project file is unchanged" save
fi

# === Step 4: Space, 1 s, Space =================================================================================
# The editor plays a video's sound from the WAV copy it extracts after the import: wait for that copy.
wav_copy() { find "$XDG_DATA_HOME/Cutloom/wav" -name '*.wav' -size +1k 2>/dev/null | grep -q .; }
wait_until 30 wav_copy || log "no extracted WAV copy in $XDG_DATA_HOME/Cutloom/wav after 30 s"
sleep 0.5
# sound.log: when parec and the editor's stream come and go, against the key presses (ms clock).
stamp() { echo "$(date +%s%3N) $*" >>"$work/sound.log"; }
(pactl subscribe 2>/dev/null | while IFS= read -r line; do
  case $line in *sink-input* | *source-output*) stamp "pulse: $line" ;; esac
done) &
# recorded WAV: seconds of sound parec has written so far (its 44-byte header is not sound).
recorded() { awk -v b="$(stat -c %s "$1" 2>/dev/null || echo 0)" 'BEGIN {printf "%.3f", (b > 44 ? (b - 44) / 176400 : 0)}'; }
at_least() { awk -v a="$(recorded "$1")" -v b="$2" 'BEGIN {exit !(a >= b)}'; }
# play_once WAV: Space, 1 s, Space, with the sink's monitor recorded from just before to just after.
# While no client asks for less, the null sink renders up to 2 s ahead and a new recorder gets nothing until
# that has passed; parec drops what it has not received when interrupted. So parec asks for 20 ms, Space waits
# until sound arrives in the file, and parec stops only once the file has caught up with the clock, that is,
# holds the whole window around the play.
play_once() {
  focus_main
  rm -f "$1"
  stamp "parec start"
  parec -d e2e_sink.monitor --latency-msec=20 --rate=44100 --channels=2 --format=s16le --file-format=wav \
    "$1" &
  parec_pid=$!
  wait_until 10 at_least "$1" 0.1 || log "parec records nothing"
  local since=$(date +%s%3N) from
  from=$(recorded "$1")
  stamp "recording ($from s)"
  sleep 0.2
  stamp "Space"
  xdotool key space
  sleep 1
  stamp "Space"
  xdotool key space
  sleep 0.3
  local wanted
  wanted=$(awk -v f="$from" -v a="$since" -v b="$(date +%s%3N)" 'BEGIN {printf "%.3f", f + (b - a) / 1000 - 0.05}')
  wait_until 10 at_least "$1" "$wanted" || log "parec recorded $(recorded "$1") s of the $wanted s wanted"
  kill -INT "$parec_pid" 2>/dev/null # parec finishes its file on SIGINT
  wait "$parec_pid" 2>/dev/null
  stamp "parec stopped: $(recorded "$1") s recorded, $wanted s wanted"
  parec_pid=""
}
# tone WAV: "RMS frequency", true when the recording holds the 440 Hz tone rather than silence.
tone() {
  sox "$1" -n stat >"$work/sound.txt" 2>&1
  rms=$(awk -F: '/RMS +amplitude/ {gsub(/ /, "", $2); print $2}' "$work/sound.txt")
  freq=$(awk -F: '/Rough +frequency/ {gsub(/ /, "", $2); print $2}' "$work/sound.txt")
  awk -v r="${rms:-0}" -v f="${freq:-0}" 'BEGIN {exit !(r > 0.01 && f > 250 && f < 650)}'
}
window_shot "$work/p0.png"
play_once "$out/played.wav"
window_shot "$work/p1.png"
shot played
time_diff=$(differ "$work/p0.png" "$work/p1.png" $TIME_X $TIME_Y $TIME_W $TIME_H)
if [ "${time_diff%.*}" -gt 20 ] 2>/dev/null; then
  pass "play: the time text changed" "$time_diff pixels"
else
  fail "play: the time text changed" "${time_diff:-?} pixels differ" play-time
fi
if tone "$out/played.wav"; then
  pass "play: the sink's monitor recorded the tone" "RMS $rms, ~$freq Hz"
else
  fail "play: the sink's monitor recorded the tone" "RMS ${rms:-?}, ~${freq:-?} Hz (silence or noise)" play-sound
fi

# === Step 4b: Settings, Settings, close by the cross, Space ===================================================
# The keys reach the editor after a dialog: nothing gives the window the keyboard in between (no click, no
# focus request from here), as a user closes the dialog and presses Space. Playback starts (the time text
# changes) and no dialog opens (a button that kept the keyboard would press itself on Space). A press on the
# ruler's start (y 554 in the ruler under the edit toolbar, x 129 past the track heads) puts the cursor at 0
# before, so the play does not reach the project's end, and stops playback after.
RULER_START="129 554"
# word_centres FILE X Y W H: the centres of the runs of dark columns (words), "x" per line, window coordinates.
word_centres() {
  mask "$1" "$2" "$3" "$4" "$5" dark | convert png:- -scale "${4}x1!" txt:- 2>/dev/null |
    awk -F'[ ,:()]+' -v x0="$2" 'NR > 1 {
      if ($3 > 0) { if (start < 0) start = $1; last = $1 }
      else if (start >= 0 && $1 - last > 6) { print x0 + int((start + last) / 2); start = -1 }
    } BEGIN {start = -1} END {if (start >= 0) print x0 + int((start + last) / 2)}'
}
window_shot "$work/k0.png"
settings_x=$(word_centres "$work/k0.png" 0 4 440 30 | sed -n 6p)
if [ -z "$settings_x" ]; then
  fail "Space after a dialog" "no sixth command (Settings) in the menu strip" space-after-dialog
else
  # shellcheck disable=SC2086
  click_at $RULER_START
  sleep 0.3
  click_at "$settings_x" 19
  sleep 0.5
  shot settings-drop-down
  # The drop-down's first entry, "Settings", 24 px high, 1 px below the 32 px button (3 px from the top).
  click_at "$settings_x" 49
  if settings=$(wait_until 10 any_dialog && any_dialog); then
    read -r sid sw _ _ _ <<<"$settings"
    shot settings-dialog
    # Its cross: the 30 x 30 square at the right end of the 30 px title bar, inside the 1 px border.
    xdotool mousemove --window "$sid" $((sw - 16)) 16 click 1
    if wait_until 10 no_dialog; then
      sleep 0.3
      window_shot "$work/k1.png"
      xdotool key space
      # The cursor follows what the sink has played, which may lag the start by the sink's latency.
      time_moved() {
        window_shot "$work/k2.png" &&
          time_diff=$(differ "$work/k1.png" "$work/k2.png" $TIME_X $TIME_Y $TIME_W $TIME_H) &&
          [ "${time_diff%.*}" -gt 20 ] 2>/dev/null
      }
      time_diff=""
      wait_until 8 time_moved
      shot space-after-dialog
      popped=$(any_dialog)
      if [ -n "$popped" ]; then
        read -r _ pw ph _ _ <<<"$popped"
        fail "Space after a dialog: no dialog opens" "a ${pw}x$ph window came up" space-opened-dialog
        xdotool key Escape
        wait_until 5 no_dialog
      elif [ "${time_diff%.*}" -gt 20 ] 2>/dev/null; then
        pass "Space after the Settings dialog closed by its cross: playback started" "$time_diff pixels of the time text"
      else
        fail "Space after the Settings dialog closed by its cross: playback started" \
          "${time_diff:-?} pixels of the time text differ" space-after-dialog
      fi
      # shellcheck disable=SC2086
      click_at $RULER_START # stops playback, the cursor back at 0
      sleep 0.5
    else
      fail "Space after a dialog" "the Settings dialog stayed open after a click on its cross" settings-cross
    fi
  else
    fail "Space after a dialog" "the Settings entry opened no dialog" settings-dialog
  fi
fi

# === Step 5: double-click the item, then Back ===================================================================
read -r lx ly lw lh < <(left_panel)
# "Back": 82x30, filled blue, 16 px from the panel's right and bottom edges.
back_button() { bbox "$1" $((lx + lw - 16 - 82 - 8)) $((ly + lh - 16 - 30 - 8)) 98 46 blue; }
# The resource pane marks its current tab with a blue bar at the left edge of its tab column.
resource_pane() { [ "$(count "$1" 0 $ly 4 60 blue)" -gt 50 ]; }
xdotool mousemove --window "$wid" $((item_cx + 40)) $item_cy click --repeat 2 --delay 80 1
panel_changed() { window_shot "$work/b1.png" && ! resource_pane "$work/b1.png"; }
if wait_until 5 panel_changed; then
  sleep 0.5
  window_shot "$work/b1.png"
  shot video-panel
  if read -r kw kh kx ky < <(back_button "$work/b1.png") && [ "$kw" -gt 60 ]; then
    pass "double-click: the video panel replaced the resource pane"
    # The panel's second tab (at x 160 of the tab bar, 29 below the menu) is the crop editor: the slice's
    # picture, colourful, fills its view; the first tab brings the page with Back again.
    colour_area() { count "$1" "$lx" $((ly + 60)) "$lw" $((lh - 140)) colourful; }
    colour_before=$(colour_area "$work/b1.png")
    click_at $((lx + 160)) $((ly + 29))
    crop_shown() { window_shot "$work/c1.png" && [ $(($(colour_area "$work/c1.png") - colour_before)) -gt 5000 ]; }
    if wait_until 5 crop_shown; then
      pass "crop tab: the slice's picture in the crop editor"
    else
      fail "crop tab: the slice's picture in the crop editor" "no picture in the tab" crop-tab
    fi
    shot crop-tab
    click_at $((lx + 65)) $((ly + 29))
    sleep 0.5
    click_at $((kx + kw / 2)) $((ky + kh / 2))
    pane_back() { window_shot "$work/b2.png" && resource_pane "$work/b2.png"; }
    if wait_until 5 pane_back; then
      pass "Back: the resource pane is back"
    else
      fail "Back: the resource pane is back" "no resource pane" back
    fi
    shot back
  else
    not_yet "double-click: video panel" "the resource pane went, but no panel with a Back button came" video-panel
  fi
else
  fail "double-click: video panel" "the resource pane stayed" video-panel
fi

# === Step 6: toolbar Export, Export, "Done" =====================================================================
window_shot "$work/e0.png"
if read -r bw bh bx by < <(bbox "$work/e0.png" $((TOOLBAR_W * 2 / 3)) $TOOLBAR_Y $((TOOLBAR_W / 3)) $TOOLBAR_H blue) &&
  [ "$bw" -gt 40 ]; then
  export_start=$(date +%s%3N)
  click_at $((bx + bw / 2)) $((by + bh / 2))
  if dialog=$(wait_until 10 any_dialog && any_dialog); then
    read -r did dw dh _ _ <<<"$dialog"
    shot export-dialog
    import -display "$DISPLAY" -window "$did" "$work/x.png" 2>/dev/null
    # The dialog's own Export: the blue button in its lower right quarter.
    if read -r ew eh ex ey < <(bbox "$work/x.png" $((dw / 2)) $((dh / 2)) $((dw / 2)) $((dh / 2)) blue); then
      export_start=$(date +%s%3N)
      xdotool mousemove --window "$did" $((ex + ew / 2)) $((ey + eh / 2)) click 1
      exported() {
        local f
        f=$(find "$HOME" -maxdepth 1 -regextype posix-extended -regex '.*/export_[0-9]{14}\.mp4' | head -1)
        [ -n "$f" ] && ffprobe -v error -show_entries format=duration -of csv=p=0 "$f" >/dev/null 2>&1 && echo "$f"
      }
      export_limit=60
      [ $mode = full ] && export_limit=600
      if wait_until $export_limit exported >/dev/null && file=$(exported); then
        export_ms=$(($(date +%s%3N) - export_start))
        [ $mode = full ] && log "export time: $((export_ms / 1000)).$(printf %03d $((export_ms % 1000))) s"
        shot export-progress
        ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels,duration \
          -of compact "$file" >"$out/export.ffprobe.txt" 2>&1
        probe() { ffprobe -v error -select_streams "$1" -show_entries "stream=$2" -of csv=p=0 "$file" | head -1; }
        v=$(probe v codec_name,width,height,r_frame_rate)
        a=$(probe a codec_name,sample_rate,channels)
        d=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")
        if [ "$v" = "h264,$width,$height,30/1" ] && [ "$a" = "aac,44100,2" ] &&
          awk -v d="$d" -v s="$seconds" 'BEGIN {exit !(d >= s - 1 / 30 - 0.001 && d <= s + 1 / 30 + 0.03)}'; then
          pass "export: $(basename "$file")" "$v; $a; ${d}s"
        else
          fail "export: $(basename "$file")" "video $v; audio $a; ${d}s" export-probe
        fi
        # "Done": the blue button of the progress dialog.
        progress=$(any_dialog | awk '{print $1}')
        if [ -n "$progress" ]; then
          import -display "$DISPLAY" -window "$progress" "$work/g.png" 2>/dev/null
          # "Done" is the right one of the two buttons under the progress bar (60 % across, 80 % down).
          read -r pw ph < <(identify -format '%w %h' "$work/g.png")
          xdotool mousemove --window "$progress" $((pw * 60 / 100)) $((ph * 80 / 100)) click 1
          if wait_until 10 no_dialog; then pass "export: \"Done\" closed the progress dialog"; else
            fail "export: \"Done\"" "the progress dialog stayed" "done"
          fi
        else
          fail "export: \"Done\"" "no progress dialog" "done"
        fi
      else
        fail "export" "no ~/export_<14 digits>.mp4 that ffprobe reads" export
      fi
    else
      fail "export dialog" "no Export button in the dialog" export-dialog
    fi
  else
    fail "toolbar Export" "no export dialog" export-dialog
  fi
else
  not_yet "toolbar Export" "no Export button in the edit toolbar" toolbar
fi

# === Step 7: drag again, close, "Don't save" =====================================================================
click_at $item_cx $item_cy
drag $item_cx $item_cy $((item_cx + 40)) $item_cy
sleep 0.5
"$helpers/e2e_wm_close" "$wid" || fail "close" "the close request could not be sent" close
question=$(wait_until 10 dialog_of_size 280 140 && dialog_of_size 280 140)
if [ -z "$question" ] && kill -0 "$program_pid" 2>/dev/null; then
  # The helper returns once the X server has passed the request on: an unanswered one is the program's fault.
  # A second click on the close button, as a user would, then shows whether it answers at all.
  fail "close: the first request answered" \
    "no answer within 10 s (windows: $(other_windows | tr '\n' ';')); asking again" close-unanswered
  "$helpers/e2e_wm_close" "$wid"
  question=$(wait_until 10 dialog_of_size 280 140 && dialog_of_size 280 140)
fi
if [ -n "$question" ]; then
  read -r qid _ _ _ _ <<<"$question"
  shot close-question
  pass "close: the 280x140 question"
  # Buttons Save / Don't save / Cancel, 80x30, right-aligned with 10 px gaps in the 50 px bar.
  xdotool mousemove --window "$qid" 139 114 click 1
elif kill -0 "$program_pid" 2>/dev/null; then
  if [ $has_menu = 0 ]; then
    not_yet "close question" "no question after a change (no project controller)" close-question
  else
    fail "close question" "no 280x140 question after a change" close-question
  fi
fi
ended() { ! kill -0 "$program_pid" 2>/dev/null; }
if wait_until 30 ended; then
  wait "$program_pid"
  status=$?
  program_pid=""
  [ $status = 0 ] && pass "exit status 0" || fail "exit status 0" "status $status" exit
else
  fatal "exit" "the program still runs 30 s after the close" exit
fi
ini=$XDG_CONFIG_HOME/Cutloom/AppConfig.ini
cp "$ini" "$out/AppConfig.ini" 2>/dev/null
# "key = value" lines; the value of the section's first key, or of the named key.
ini_value() {
  awk -v section="[$1]" -v key="$2" '
    /^\[/ {s = $0; next}
    s == section && /=/ {
      k = $0; sub(/[ \t]*=.*/, "", k); v = $0; sub(/^[^=]*=[ \t]*/, "", v); sub(/[ \t\r]+$/, "", v)
      if (key == "" || k == key) {print v; found = 1; exit}
    }
    END {if (!found) print "(none)"}' "$ini" 2>/dev/null
}
first_work=$(ini_value WorksHistory "")
autosave=$(ini_value AutoSave path)
if [ "$first_work" = "$project" ] || [ "$first_work" = "\"$project\"" ]; then
  pass "AppConfig.ini: the project first under [WorksHistory]"
elif [ $has_menu = 0 ]; then
  not_yet "AppConfig.ini [WorksHistory]" "first entry '${first_work}' (no project controller)" ini
else
  fail "AppConfig.ini: the project first under [WorksHistory]" "first entry '${first_work}'" ini
fi
if [ -z "$autosave" ] || [ "$autosave" = '""' ]; then
  pass "AppConfig.ini: [AutoSave] path empty"
else
  fail "AppConfig.ini: [AutoSave] path empty" "path=$autosave" ini
fi
if [ $opened = 1 ]; then
  read -r last_x _ < <(preview_rect "$project")
  [ "$last_x" = "$item_x" ] && pass "\"Don't save\" left the project file as saved" ||
    fail "\"Don't save\" left the project file as saved" "x $item_x -> $last_x" dont-save
fi
# === Step 8: the clip twice, joined by a transition: F5 from the tiles and the timeline, the transition =========
# deleted with the cursor inside it. The timeline (zoom 11: 25.6 px a second) starts under the 40 px ruler at
# y 574, x 128; the video track is its first 40 px row.
alive() { kill -0 "$program_pid" 2>/dev/null; }
LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb "$program" "$joined" >"$work/program2.log" 2>&1 &
program_pid=$!
if ! wait_until 60 find_window; then
  fatal "joined project: start" "no window within 60 s" joined-start
fi
wait_until 10 project_shown || fail "joined project: open" "the preview shows no picture" joined-open
shot joined-opened
focus_main
maximised() { window_shot "$work/m.png" && ! resource_pane "$work/m.png"; }
restored() { window_shot "$work/m.png" && resource_pane "$work/m.png"; }
# f5_from NAME X Y: a click that gives a widget the keyboard, F5, F5: the editor lives and switches each time.
f5_from() {
  click_at "$2" "$3"
  sleep 0.3
  xdotool key F5
  if wait_until 5 maximised && alive; then
    shot "f5-$1"
    xdotool key F5
    if wait_until 5 restored && alive; then
      pass "F5 and back with the focus in $1"
    else
      fail "F5 back with the focus in $1" "$(alive && echo "the layout stayed" || echo "the program died")" "f5-$1-back"
    fi
  else
    fail "F5 with the focus in $1" "$(alive && echo "no maximised preview" || echo "the program died")" "f5-$1"
  fi
}
# shellcheck disable=SC2086
f5_from "a material tile" $FIRST_TILE
f5_from "the timeline" 1200 700
alive || fatal "F5" "the program died" f5-died
# The join: the second slice's start, in frames of 1/30 s in the project file.
join_ms=$(grep -o '<start>[0-9]*</start>' "$joined" | sed -n 2p | tr -dc 0-9 | awk '{printf "%d", $1 * 1000 / 30}')
inside_x=$((128 + (join_ms - 200) * 256 / 10000))
click_at "$inside_x" 554 # the ruler: the cursor 200 ms before the join, inside the transition
sleep 1.5
window_shot "$work/t0.png"
shot transition-before
before_colour=$(count "$work/t0.png" $PREVIEW_X $PREVIEW_Y $PREVIEW_W $PREVIEW_H colourful)
xdotool mousemove --window "$wid" "$inside_x" 592 click 3 # the transition's mark on the first track
sleep 0.5
shot transition-menu
xdotool mousemove --window "$wid" $((inside_x + 30)) $((592 + 37)) click 1 # its second entry, Delete
# The preview draws again within its idle redraw (half a second): look after that.
sleep 2
window_shot "$work/t1.png"
shot transition-deleted
after_colour=$(count "$work/t1.png" $PREVIEW_X $PREVIEW_Y $PREVIEW_W $PREVIEW_H colourful)
if ! alive; then
  fatal "transition deleted under the cursor" "the program died" transition-died
elif [ "${before_colour:-0}" -gt 500 ] && [ "${after_colour:-0}" -gt 500 ]; then
  pass "transition deleted under the cursor: the preview keeps its picture" "colourful $before_colour -> $after_colour"
else
  fail "transition deleted under the cursor: the preview keeps its picture" \
    "colourful pixels $before_colour -> $after_colour" transition-black
fi
# Saved, the project has no transition left (the entry really deleted it).
focus_main
joined_before=$(stat -c %Y.%s "$joined")
xdotool key ctrl+s
joined_saved() { [ "$(stat -c %Y.%s "$joined")" != "$joined_before" ]; }
if wait_until 5 joined_saved && ! grep -q '<TransItem>' "$joined"; then
  pass "the deleted transition is gone from the saved project"
else
  fail "the deleted transition is gone from the saved project" "$(grep -c '<TransItem>' "$joined") left" transition-saved
fi
"$helpers/e2e_wm_close" "$wid" || fail "joined project: close" "the close request could not be sent" joined-close
if wait_until 30 ended; then
  wait "$program_pid"
  status=$?
  program_pid=""
  [ $status = 0 ] && pass "joined project: exit status 0" || fail "joined project: exit status 0" "status $status" joined-exit
else
  fail "joined project: exit" "the program still runs 30 s after the close" joined-exit
fi

log "total $(($(date +%s%3N) - start_ms)) ms"
summary
[ ${#failed[@]} -eq 0 ]
