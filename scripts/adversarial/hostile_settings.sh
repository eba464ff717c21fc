#!/usr/bin/env bash
# Settings files that name what is not the editor's own (hand-edited, synced or restored settings, a careless
# "ln -sf"), with the real editor on a private Xvfb: nothing of the user's may be offered as an unfinished
# project, deleted or written over.
#
# Cases, each a fresh start of the editor with the settings' [AutoSave] path naming:
#   project     a saved project (~/proj/work.clw2)
#   notes       a user's file (~/notes.txt)
#   link        "~/proj/~temp_work.clw2", a link to ~/notes.txt
#   fifo        "~/proj/~temp_fifo.clw2", a FIFO
# and, with an empty [AutoSave] path,
#   settings-link   AppConfig.ini itself a link to ~/notes.txt (the close writes the settings)
# and as the control, a real auto-save copy beside its project ("copy"), which must be offered.
# Each case waits past the restore offer (3 s), answers any offer with "discard" (the answer that deletes),
# closes the editor and checks the user's files byte for byte. Printed per case: offered or not, and at the end
# "wrong offers: N", "losses: N" (a user's file changed or gone) and "strays: N" (temporary files of the
# editor left in the home folder).
#
#   scripts/adversarial/hostile_settings.sh      (program: $program, default build/bin/cutloom)
set -uo pipefail
source "$(dirname "$0")/lib.sh"
world_start

settings=$XDG_CONFIG_HOME/Cutloom/AppConfig.ini
project_text='<KivoEdit Version="1.0.0"><Resource/></KivoEdit>'
losses=0 strays=0 wrong_offers=0

sha() { [ -e "$1" ] && sha256sum "$1" | cut -d' ' -f1 || echo none; }

# prepare CASE: the home as the case wants it.
prepare() {
  rm -rf "$HOME/proj" "$HOME/notes.txt" "$settings"
  mkdir -p "$HOME/proj" "$(dirname "$settings")"
  printf '%s' "$project_text" >"$HOME/proj/work.clw2"
  printf 'Call Anna\nBuy milk\n' >"$HOME/notes.txt"
  local named=""
  case $1 in
    project) named=$HOME/proj/work.clw2 ;;
    notes) named=$HOME/notes.txt ;;
    link) named=$HOME/proj/~temp_work.clw2 && ln -s "$HOME/notes.txt" "$named" ;;
    fifo) named=$HOME/proj/~temp_fifo.clw2 && mkfifo "$named" ;;
    copy) named=$HOME/proj/~temp_work.clw2 && printf '%s' "$project_text" >"$named" ;;
    settings-link) ln -s "$HOME/notes.txt" "$settings" ;;
  esac
  [ "$1" = settings-link ] || printf '\n[WorksHistory]\n\n[AutoSave]\npath = %s\n' "$named" >"$settings"
}

for case in project notes link fifo settings-link copy; do
  prepare "$case"
  project_sha=$(sha "$HOME/proj/work.clw2")
  notes_sha=$(sha "$HOME/notes.txt")
  start_editor "$case"
  pid=$editor_pid
  if ! wait_until 60 has_window "$pid"; then
    log "$case: no window"
    losses=$((losses + 1))
    kill -9 "$pid" 2>/dev/null
    continue
  fi
  sleep 6  # the offer comes 3 s after the start
  offered=no
  if [ -n "$(dialogs_of "$pid")" ]; then
    offered=yes
    shot "$case-offer"
    answer_dialog "$pid" 0  # "discard": the answer that deletes the copy
    sleep 1
  fi
  close_editor "$pid" || log "$case: the editor did not close; killed"
  what=""
  [ "$(sha "$HOME/proj/work.clw2")" = "$project_sha" ] || what+=" the project changed or went;"
  [ "$(sha "$HOME/notes.txt")" = "$notes_sha" ] || what+=" the notes changed or went;"
  if [ "$case" = settings-link ] && [ -L "$settings" ]; then what+=" the settings are still a link;"; fi
  if [ "$case" = copy ]; then
    [ $offered = yes ] || what+=" the editor's own copy was not offered;"
  elif [ $offered = yes ]; then
    wrong_offers=$((wrong_offers + 1))
  fi
  [ -n "$what" ] && losses=$((losses + 1))
  found=$(find "$HOME" \( -name '.cutloom-*' -o -name '*.clw2.??????' -o -name '*.ini.??????' -o -name '.tmp.*' \) \
    -not -path "$XDG_STATE_HOME/*" 2>/dev/null | wc -l)
  strays=$((strays + found))
  log "$case: offered $offered, $found strays${what:+, loss:$what}"
done
echo "wrong offers: $wrong_offers"
echo "losses: $losses"
echo "strays: $strays"
