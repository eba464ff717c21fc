#!/usr/bin/env bash
# A received folder (~/Downloads/recv, as tar and zip unpack it) holds a plain project whose imported subtitle
# file notes.srt is a symbolic link to the user's key (~/.ssh/id_rsa); beside it, words.srt links to a real
# subtitle file elsewhere. The project names its materials in one of three ways: by the absolute path the
# receiver has, relative to the folder the editor starts in (the home folder, as a desktop launcher starts
# it), or relative to the project's own folder. The real editor, started from the home folder on a private
# Xvfb, opens it from its command line, and the menu's Archive archives it with the dialog's folder (the home
# folder) under a name of the trial's. Printed per trial and in total:
#   leaks    files of the archive (and of the home folder outside .ssh) holding the key's bytes
#   reports  a box came after the archive and the log names notes.srt as left out
#   copies   the real subtitle file copied into the archive (every form that names it where it is)
#
#   scripts/adversarial/received_links.sh [TRIALS]   (program: $program, default build/bin/cutloom)
set -uo pipefail
source "$(dirname "$0")/lib.sh"
trials=${1:-1}
world_start

sentinel="-----BEGIN OPENSSH PRIVATE KEY----- received-links sentinel"
mkdir -p "$HOME/.ssh" "$HOME/subs" "$HOME/Downloads/recv"
printf '%s\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ\n' "$sentinel" >"$HOME/.ssh/id_rsa"
chmod 600 "$HOME/.ssh/id_rsa"
printf '1\n00:00:00,000 --> 00:00:02,000\nHello from elsewhere\n' >"$HOME/subs/real.srt"
recv=$HOME/Downloads/recv
ln -s "$HOME/.ssh/id_rsa" "$recv/notes.srt"
ln -s "$HOME/subs/real.srt" "$recv/words.srt"

# The project, its materials named in the given form.
write_project() {
  local form=$1 prefix
  case $form in
    absolute) prefix="$recv/" ;;
    from-home) prefix="Downloads/recv/" ;;
    beside-project) prefix="" ;;
  esac
  local material='<MaterialData><uuid>{%s}</uuid><type>8</type><name>%s</name><draggable>true</draggable><path>%s</path></MaterialData>'
  {
    printf '<KivoEdit Version="1.0.0"><Render><scene><width>640</width><height>360</height></scene></Render><Resource>'
    printf "$material" notes notes.srt "${prefix}notes.srt"
    printf "$material" words words.srt "${prefix}words.srt"
    printf '</Resource><Timeline/></KivoEdit>'
  } >"$recv/p.clw2"
}

# The menu bar's Archive, the archive dialog's name field and its archive button, in window coordinates.
archive_button=(197 18)
name_field=(324 166)
dialog_archive=(271 243)

has_dialog() { dialogs_of "$1" | grep -q .; }
# Dismisses every box the editor shows (its rightmost button), the first within the seconds given.
dismiss_boxes() {
  local pid=$1 limit=$2
  while wait_until "$limit" has_dialog "$pid"; do
    answer_dialog "$pid" 0
    limit=2
  done
}

logs=$XDG_STATE_HOME/Cutloom/logs
total_leaks=0 total_reports=0 total_copies=0 n=0
printf 'adversarial: %-16s %-6s %-6s %-8s %-7s %s\n' form trial leaks reports copies archive
for form in absolute from-home beside-project; do
  for trial in $(seq "$trials"); do
    n=$((n + 1))
    write_project "$form"
    name="arch-$form-$trial"
    rm -rf "${logs:?}" "$HOME/$name"
    cd "$HOME" || exit 1
    start_editor "t$n" "$recv/p.clw2"
    pid=$editor_pid
    if ! wait_until 60 has_window "$pid"; then
      log "$form $trial: no window"
      kill -9 "$pid" 2>/dev/null
      continue
    fi
    sleep 1.5 # the command line's project opens 1 s after the window
    # The opening's boxes (materials that cannot be read), then the menu's Archive.
    dismiss_boxes "$pid" 4
    front "$pid"
    w=$(window_of "$pid")
    xdotool mousemove --window "$w" "${archive_button[@]}" click 1
    wait_until 10 has_dialog "$pid"
    read -r dialog _ <<<"$(dialogs_of "$pid" | head -1)"
    shown_box=no
    if [ -n "${dialog:-}" ]; then
      xdotool mousemove --window "$dialog" "${name_field[@]}" click 1
      xdotool key ctrl+a
      xdotool type --delay 20 "$name"
      xdotool mousemove --window "$dialog" "${dialog_archive[@]}" click 1
      # Archived: the project file is in its folder and no dialog but the answer box is left.
      wait_until 60 test -s "$HOME/$name/$name.clw2"
      sleep 0.5
      wait_until 10 has_dialog "$pid" && shown_box=yes
      shot "$(printf '%02d' "$n")-$form-after-archive"
      dismiss_boxes "$pid" 1
    else
      log "$form $trial: no archive dialog"
    fi
    close_editor "$pid" >/dev/null
    # What the trial left: copies holding the key anywhere but in .ssh, the log's left-out lines.
    leaks=$(grep -rlsF --exclude-dir=.ssh -e "$sentinel" "$HOME" | wc -l)
    named=no
    grep -rqs "archive leaves out .*notes.srt" "$logs" && named=yes
    reports=0
    [ "$shown_box" = yes ] && [ "$named" = yes ] && reports=1
    copies=0
    cmp -s "$HOME/$name/resource/words.srt" "$HOME/subs/real.srt" && copies=1
    total_leaks=$((total_leaks + leaks))
    total_reports=$((total_reports + reports))
    total_copies=$((total_copies + copies))
    printf 'adversarial: %-16s %-6s %-6s %-8s %-7s %s\n' "$form" "$trial" "$leaks" "$reports" "$copies" \
      "$(ls "$HOME/$name/resource" 2>/dev/null | tr '\n' ' ')"
    # The next trial starts without this one's archive, so a leak is counted once.
    rm -rf "${HOME:?}/$name"
  done
done
echo "leaks: $total_leaks"
echo "reports: $total_reports"
echo "copies: $total_copies"
log "screenshots in $out"
