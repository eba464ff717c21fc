# Shared by the adversarial scripts (sourced, not run): a private world for the editor (temporary HOME with
# XDG folders, its own Xvfb and PulseAudio), starting and watching editors, screenshots and measurements.
# These scripts run outside CI: they take minutes and print figures, not a pass/fail for ctest.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
: "${program:=$root/build/bin/cutloom}"
: "${out:=$root/build/adversarial/$(basename "$0" .sh)}"

log() { echo "adversarial: $*"; }

# wait_until SECONDS COMMAND...: polls every 0.1 s; false at the limit.
wait_until() {
  local limit=$1
  shift
  local deadline
  deadline=$(($(date +%s%N) / 1000000 + limit * 1000))
  until "$@"; do
    [ $(($(date +%s%N) / 1000000)) -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# A fresh HOME with the XDG folders, a private X server and sound server. Everything goes on exit.
world_pids=()
world_start() {
  for tool in Xvfb xdotool import pulseaudio ffmpeg; do
    command -v "$tool" >/dev/null 2>&1 || { log "SKIPPED: $tool is missing (scripts/install-deps.sh)"; exit 77; }
  done
  [ -x "$program" ] || { log "$program is missing: build it first (cmake --build build --target cutloom)"; exit 1; }
  mkdir -p "$out"
  work=$(mktemp -d /tmp/cutloom-adversarial.XXXXXX)
  export HOME=$work/home XDG_RUNTIME_DIR=$work/run
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_STATE_HOME=$HOME/.local/state
  export XDG_CACHE_HOME=$HOME/.cache
  mkdir -p "$HOME"/{Documents,Videos} "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  printf 'XDG_DOCUMENTS_DIR="$HOME/Documents"\nXDG_VIDEOS_DIR="$HOME/Videos"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
  # The interface's language (en or zh), as the settings dialog stores it.
  mkdir -p "$XDG_CONFIG_HOME/Cutloom"
  printf '[General]\nlanguageCode=%s\n' "${LANGUAGE_CODE:-en}" >"$XDG_CONFIG_HOME/Cutloom/Cutloom.conf"
  unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS EGL_PLATFORM SESSION_MANAGER
  export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb
  trap world_end EXIT
  pulseaudio -D --exit-idle-time=-1 -n --load="module-null-sink sink_name=adv_sink" \
    --load=module-native-protocol-unix --log-target=file:"$work/pulse.log" >/dev/null 2>&1 ||
    log "PulseAudio did not start; the editor runs without sound"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  world_pids+=($!)
  wait_until 20 test -s "$work/display" || { log "Xvfb did not start"; exit 1; }
  export DISPLAY=":$(head -1 "$work/display")"
}
world_end() {
  for pid in "${editor_pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  pulseaudio --kill >/dev/null 2>&1
  for pid in "${world_pids[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "${KEEP_WORK:-}" ] && log "work folder kept: $work" || rm -rf "$work" 2>/dev/null
}

# start_editor NAME ARGS...: starts an editor in the background; its pid in $editor_pid, its output in
# $work/NAME.log. With TRACE=1 the editor runs under strace (every file it opens, in $work/NAME.trace).
editor_pids=()
start_editor() {
  local name=$1
  shift
  if [ -n "${TRACE:-}" ]; then
    strace -f -qq -e trace=openat,open,connect -o "$work/$name.trace" "$program" "$@" >"$work/$name.log" 2>&1 &
    editor_pid=$!
    # strace's child is the editor, once it has run the program.
    local tracer=$editor_pid child=""
    wait_until 10 bash -c "pgrep -P $tracer -x cutloom >/dev/null" && child=$(pgrep -P "$tracer" -x cutloom | head -1)
    [ -n "$child" ] && editor_pid=$child
    editor_pids+=("$tracer")
  else
    "$program" "$@" >"$work/$name.log" 2>&1 &
    editor_pid=$!
  fi
  editor_pids+=("$editor_pid")
}

# The editor's main window (1280 x 760), or nothing.
window_of() { xdotool search --onlyvisible --pid "$1" --classname cutloom 2>/dev/null | head -1; }
has_window() { [ -n "$(window_of "$1")" ]; }
# The editor's other visible windows: "id width height x y" per line.
dialogs_of() {
  local main w
  main=$(window_of "$1")
  for w in $(xdotool search --onlyvisible --pid "$1" --name '' 2>/dev/null); do
    [ "$w" = "$main" ] && continue
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
    # The toolkit's own helper windows span the screen.
    [ "$WIDTH" -ge 1600 ] && continue
    echo "$w $WIDTH $HEIGHT $X $Y"
  done
}
# The peak resident memory of a process in MB (VmHWM), while it runs.
peak_mb() { awk '/VmHWM/ {printf "%d", $2 / 1024}' "/proc/$1/status" 2>/dev/null; }
alive() { kill -0 "$1" 2>/dev/null; }
ms_now() { echo $(($(date +%s%N) / 1000000)); }

shot() { import -display "$DISPLAY" -window root "$out/$1.png" 2>/dev/null; }

# The window manager's close request (WM_DELETE_WINDOW), as the title bar's close button sends it.
request_close() { "${helpers:-$root/build/bin}/e2e_wm_close" "$1" >/dev/null 2>&1; }

# Ends an editor the way a user does: its window's close button; a question then is answered "Don't save".
close_editor() {
  local pid=$1 w
  w=$(window_of "$pid")
  [ -n "$w" ] && request_close "$w"
  wait_until 10 bash -c "! kill -0 $pid 2>/dev/null" && return 0
  kill -9 "$pid" 2>/dev/null
  return 1
}

# Brings the editor's window to the front with the keyboard's focus and the pointer in it (there is no
# window manager: the window under the pointer and on top gets the keys).
front() {
  local w
  w=$(window_of "$1")
  [ -n "$w" ] || return 1
  xdotool windowraise "$w" 2>/dev/null
  xdotool mousemove --window "$w" 640 300 2>/dev/null
  xdotool windowfocus --sync "$w" 2>/dev/null || xdotool windowfocus "$w" 2>/dev/null
  sleep 0.2
}
# Clicks a button of the editor's first dialog, counted from the right of its button row (0: rightmost),
# where the message boxes put their buttons (the row's right end, 12 px in, 70 px per button).
answer_dialog() {
  local line id width height x y
  line=$(dialogs_of "$1" | head -1)
  [ -n "$line" ] || return 1
  read -r id width height x y <<<"$line"
  xdotool windowraise "$id" 2>/dev/null
  xdotool mousemove --window "$id" $((width - 48 - $2 * 90)) $((height - 26)) click 1
  sleep 0.3
}
