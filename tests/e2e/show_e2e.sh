#!/usr/bin/env bash
# End-to-end checks of the show on a virtual X display of its own.
# Usage: show_e2e.sh show|preview|monitors <imagesaver> <saverkit> <parent-window-tool>
#   show     /s shows the first picture, F1 the status line, a second copy
#            ends at once, Esc ends the show with exit code 0 and the
#            working folder holds no files afterwards
#   preview  /p <window id> draws inside that window
#   monitors two monitors (Xinerama): the cover window plays its own show
#            with ImageSameMonitor on and stays black with it off. Xvfb
#            cannot place a second screen beside the first, so the two
#            monitors are a nested Xephyr's (-origin, and without RandR so
#            that the toolkit reads the Xinerama heads) on a Xvfb host.
set -euo pipefail
case_name=$1 engine=$2 saverkit=$3 parent_tool=$4

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/shot.png" ] && cp "$work/shot.png" "/tmp/show_e2e_${case_name}_failed.png"; exit 1; }

# A private world: the engine's temporary, working and settings folders.
export TMPDIR=$work/tmp HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$TMPDIR" "$HOME"

start_display() {  # start_display <server> <arguments...>; sets DISPLAY
  local server=$1; shift
  : > "$work/display"
  "$server" -displayfd 9 -nolisten tcp "$@" 9>"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
}

# pixel <x> <y>: the colour of a screenshot pixel as #RRGGBB
shot() { import -window root "$work/shot.png"; }
pixel() { convert "$work/shot.png" -crop "1x1+$1+$2" -depth 8 txt:- | tail -n1 | grep -o '#[0-9A-F]\{6\}' | head -n1; }
# share <x> <y> <w> <h> <fx condition>: share of the area's pixels meeting it
share() { convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage -fx "($5)?1:0" -format '%[fx:mean]' info:; }
near() {  # near <#RRGGBB> <#RRGGBB>: each channel within 24
  local a=$1 b=$2 i
  for i in 1 3 5; do
    local d=$(( 16#${a:$i:2} - 16#${b:$i:2} ))
    [ "${d#-}" -le 24 ] || return 1
  done
}
wait_for() {  # wait_for <seconds> <command...>
  local t=$1; shift
  for _ in $(seq $((t * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}

make_saver() {  # make_saver <extra [Set] lines>
  mkdir -p "$work/items"
  convert -size 320x240 xc:'#E02020' "$work/items/red.png"
  convert -size 320x240 xc:'#20C020' "$work/items/green.png"
  convert -size 320x240 xc:'#2020E0' "$work/items/blue.png"
  printf '[Set]\r\nImageInterval=30\r\nImageSequence=0\r\nEffectSpeed2=1\r\nImageSize=1\r\nuseeffects=59,\r\n%s' "$1" \
    > "$work/Test.002"
  printf '[Pictures]\r\nred.png=1\r\ngreen.png=1\r\nblue.png=1\r\n' >> "$work/Test.002"
  "$saverkit" build --engine "$engine" --data "$work/Test.002" \
    --raw "$work/items/red.png" "$work/items/green.png" "$work/items/blue.png" -o "$work/Test.scr" >/dev/null 2>&1 \
    || fail "saverkit build"
  chmod +x "$work/Test.scr"
}
working_folder_files() { find "$TMPDIR" -path '*/Sevrin/*' -type f | wc -l; }

case $case_name in
show)
  start_display Xvfb -screen 0 640x480x24
  make_saver ""
  "$work/Test.scr" /s & show=$!
  pids+=($show)
  # /s: the first picture (red, original size, centred)
  wait_for 10 sh -c "import -window root '$work/shot.png' && [ \"\$(convert '$work/shot.png' -crop 1x1+320+240 -depth 8 txt:- | tail -n1 | grep -o '#[0-9A-F]\{6\}')\" = '#E02020' ]" \
    || fail "the first picture did not appear (centre $(pixel 320 240))"
  shot
  [ "$(pixel 5 5)" = "#000000" ] || fail "the background is not black: $(pixel 5 5)"
  [ "$(working_folder_files)" -gt 0 ] || fail "nothing was extracted into the working folder"
  # F1: the status line along the bottom, aqua text on black
  xdotool key F1
  sleep 1
  shot
  aqua=$(share 0 459 640 21 'r<0.4 && g>0.6 && b>0.6')
  awk "BEGIN{exit !($aqua > 0.01)}" || fail "no status line after F1 (aqua share $aqua)"
  # a second copy ends at once, without a window
  set +e
  timeout 10 "$work/Test.scr" /s; rc=$?
  set -e
  [ $rc -eq 0 ] || fail "the second copy ended with $rc"
  kill -0 $show 2>/dev/null || fail "the running show ended"
  # Esc ends the show with exit code 0; the working folder is emptied
  xdotool key Escape
  set +e
  wait_for 10 sh -c "! kill -0 $show 2>/dev/null"
  wait $show; rc=$?
  set -e
  [ $rc -eq 0 ] || fail "the show ended with $rc"
  [ "$(working_folder_files)" -eq 0 ] || fail "files left in the working folder: $(find "$TMPDIR" -path '*/Sevrin/*' -type f)"
  ;;
preview)
  start_display Xvfb -screen 0 640x480x24
  make_saver ""
  "$parent_tool" 100 80 200 150 > "$work/parent" & pids+=($!)
  wait_for 5 test -s "$work/parent" || fail "no parent window"
  parent=$(head -n1 "$work/parent")
  "$work/Test.scr" /p "$parent" & pids+=($!)
  shot_red() { shot; near "$(pixel 200 155)" '#E02020'; }
  wait_for 10 shot_red || fail "the preview did not draw inside its parent (centre $(pixel 200 155))"
  # drawn inside the parent only: outside it the desktop stays black
  [ "$(pixel 50 50)" = "#000000" ] || fail "the preview drew outside its parent: $(pixel 50 50)"
  [ "$(pixel 350 300)" = "#000000" ] || fail "the preview drew outside its parent: $(pixel 350 300)"
  xwininfo -children -id "$parent" | grep -q '1 child' || fail "the preview window is no child of the parent"
  ;;
monitors)
  for same in 1 0; do
    start_display Xvfb -screen 0 1400x600x24
    start_display Xephyr -extension RANDR +xinerama -origin 0,0 -screen 640x480 -origin 640,0 -screen 640x480
    make_saver "ImageSameMonitor=$same"$'\r\n'
    "$work/Test.scr" /s & show=$!
    pids+=($show)
    shot_first() { shot; [ "$(pixel 320 240)" = "#E02020" ]; }
    wait_for 10 shot_first || fail "no picture on the first monitor (same=$same)"
    sleep 1
    shot
    second=$(pixel 960 240)
    if [ $same = 1 ]; then
      near "$second" '#E02020' || fail "the cover window plays no show: $second"
    else
      [ "$second" = "#000000" ] || fail "the cover window is not black: $second"
      [ "$(pixel 700 20)" = "#000000" ] || fail "the cover window is not black"
    fi
    xdotool key Escape
    wait_for 10 sh -c "! kill -0 $show 2>/dev/null" || fail "Esc did not end the show (same=$same)"
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    pids=()
  done
  ;;
*) echo "unknown case $case_name" >&2; exit 2 ;;
esac
echo "ok: $case_name"
