#!/usr/bin/env bash
# End-to-end checks of the show on a virtual X display of its own.
# Usage: show_e2e.sh show|preview|monitors|keypad <imagesaver> <saverkit> <parent-window-tool>
#   show     /s shows the first picture, F1 the status line, a second copy
#            ends at once, Esc ends the show with exit code 0 and the
#            working folder holds no files afterwards
#   preview  /p <window id> draws inside that window
#   exact    a picture of odd width and noise in every byte is on screen
#            pixel for pixel as it is in its file, once a transition has
#            brought it in, with black around it; the show has loaded no
#            browser, media framework, HTTP client or OpenGL
#   monitors two monitors (Xinerama): the cover window plays its own show
#            with ImageSameMonitor on and stays black with it off. Xvfb
#            cannot place a second screen beside the first, so the two
#            monitors are a nested Xephyr's (-origin, and without RandR so
#            that the toolkit reads the Xinerama heads) on a Xvfb host.
#   keypad   real key presses of the keypad into a running show: with
#            NumLock on (set by a real Num_Lock press) every digit and the
#            decimal point end it; with NumLock off the navigation keys are
#            the show's keys (keypad "." deletes the picture) and keep it.
set -euo pipefail
case_name=$1 engine=$2 saverkit=$3 parent_tool=$4

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

# A private world: the engine's temporary, working and settings folders.
export TMPDIR=$work/tmp HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$TMPDIR" "$HOME"

make_saver() {  # make_saver <extra [Set] lines>
  make_pictures
  write_test_data "$1"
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
  wait_for 10 pixel_near 320 240 '#E02020' || fail "the first picture did not appear (centre $(pixel 320 240))"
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
  wait_for 10 ended $show
  wait $show; rc=$?
  set -e
  [ $rc -eq 0 ] || fail "the show ended with $rc"
  [ "$(working_folder_files)" -eq 0 ] || fail "files left in the working folder: $(find "$TMPDIR" -path '*/Sevrin/*' -type f)"
  ;;
exact)
  start_display Xvfb -screen 0 640x480x24
  mkdir -p "$work/photos"
  convert -size 333x201 plasma:fractal -seed 3 -attenuate 2 +noise Uniform -depth 8 "PNG24:$work/photos/noise.png"
  "$saverkit" folder "$work/photos" --name Noise --interval 60 --effects 5 --size-mode original \
    --engine "$engine" -o "$work/Noise.scr" >/dev/null 2>&1 || fail "saverkit folder"
  "$work/Noise.scr" /s & show=$!
  pids+=($show)
  # centred: ((640 - 333) / 2, (480 - 201) / 2) = (153, 139)
  differing() {
    convert "$work/shot.png" -crop 333x201+153+139 +repage "$work/shown.png"
    compare -metric AE "$work/shown.png" "$work/photos/noise.png" null: 2>&1 || true
  }
  same_as_file() { shot && [ "$(differing)" = 0 ]; }
  wait_for 10 same_as_file || fail "the picture on screen differs from its file in $(differing) pixels"
  [ "$(pixel 152 139)" = "#000000" ] && [ "$(pixel 486 339)" = "#000000" ] || fail "no black around the picture"
  # A show of pictures alone loads no OpenGL and, where they are loaded on
  # first use (IMAGESAVER_LOADS_ON_USE), neither the browser, the media
  # framework nor the HTTP client.
  heavy_pattern='lib(LLVM|GLX_mesa)'
  [ "${IMAGESAVER_LOADS_ON_USE:-0}" = 1 ] && heavy_pattern='lib(webkit2gtk|javascriptcoregtk|gstreamer|curl|LLVM|GLX_mesa)'
  heavy=$(grep -oE "$heavy_pattern[^/]*" /proc/$show/maps | sort -u | tr '\n' ' ' || true)
  [ -z "$heavy" ] || fail "a show of pictures alone loaded $heavy"
  # Between transitions of a long interval the window's 32-bit copy of the
  # frame is given back; a window laid over the show and taken away again
  # has the show paint the picture anew, exactly.
  shared_kb() { awk '/^RssShmem:/ {print $2}' /proc/$show/status; }
  image_given_back() { [ "$(shared_kb)" -lt 64 ]; }
  wait_for 5 image_given_back || fail "the window keeps its 32-bit image while the picture stands ($(shared_kb) kB)"
  xrefresh -black
  wait_for 10 same_as_file || fail "after an expose the picture on screen differs from its file in $(differing) pixels"
  kill $show
  ;;
preview)
  start_display Xvfb -screen 0 640x480x24
  make_saver ""
  "$parent_tool" 100 80 200 150 > "$work/parent" & parent_pid=$!
  pids+=($parent_pid)
  wait_for 5 test -s "$work/parent" || fail "no parent window"
  parent=$(head -n1 "$work/parent")
  "$work/Test.scr" /p "$parent" 2> "$work/preview.err" & preview=$!
  pids+=($preview)
  wait_for 10 pixel_near 200 155 '#E02020' || fail "the preview did not draw inside its parent (centre $(pixel 200 155))"
  # drawn inside the parent only: outside it the desktop stays black
  [ "$(pixel 50 50)" = "#000000" ] || fail "the preview drew outside its parent: $(pixel 50 50)"
  [ "$(pixel 350 300)" = "#000000" ] || fail "the preview drew outside its parent: $(pixel 350 300)"
  xwininfo -children -id "$parent" | grep -q '1 child' || fail "the preview window is no child of the parent"
  # The parent going away ends the preview quietly, with exit code 0.
  kill $parent_pid
  set +e
  wait_for 10 ended $preview
  wait $preview; rc=$?
  set -e
  [ $rc -eq 0 ] || fail "the preview ended with $rc after its parent closed"
  ! grep -i 'warning\|critical' "$work/preview.err" || fail "the preview's end was not quiet"
  [ "$(working_folder_files)" -eq 0 ] || fail "files left in the working folder after the preview"
  # A window id that names no window: the preview ends at once and no
  # window of its own appears.
  before=$(xwininfo -root -children | grep -c '^ *0x' || true)
  set +e
  timeout 10 "$work/Test.scr" /p 123456789 2> "$work/missing.err"; rc=$?
  set -e
  [ $rc -ne 124 ] || fail "a preview for a missing window did not end"
  after=$(xwininfo -root -children | grep -c '^ *0x' || true)
  [ "$after" -eq "$before" ] || fail "a preview for a missing window left a window behind"
  grep -q 'does not exist' "$work/missing.err" || fail "no word about the missing window: $(cat "$work/missing.err")"
  ;;
monitors)
  for same in 1 0; do
    start_display Xvfb -screen 0 1400x600x24
    start_display Xephyr -extension RANDR +xinerama -origin 0,0 -screen 640x480 -origin 640,0 -screen 640x480
    make_saver "ImageSameMonitor=$same"$'\r\n'
    "$work/Test.scr" /s & show=$!
    pids+=($show)
    wait_for 10 pixel_near 320 240 '#E02020' || fail "no picture on the first monitor (same=$same)"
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
    wait_for 10 ended $show || fail "Esc did not end the show (same=$same)"
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    pids=()
  done
  ;;
keypad)
  # (The lock lives in the server's keyboard state, which lasts since
  # start_display's server does not reset when xdotool, its last client,
  # leaves.)
  start_display Xvfb -screen 0 640x480x24
  make_saver ""
  numlock_on() { xset q | grep -q 'Num Lock: *on'; }
  # key NumLock-state expected-end
  run_key() {
    local key=$1 want=$2
    "$work/Test.scr" /s & show=$!
    pids+=($show)
    wait_for 10 pixel_near 320 240 '#E02020' || fail "$key: the show did not start"
    xdotool key "$key"
    if [ "$want" = ends ]; then
      wait_for 10 ended $show || fail "$key with NumLock $(numlock_on && echo on || echo off) did not end the show"
    else
      sleep 1
      kill -0 $show 2>/dev/null || fail "$key with NumLock $(numlock_on && echo on || echo off) ended the show"
      xdotool key Escape
      wait_for 10 ended $show || fail "Esc did not end the show after $key"
    fi
    wait $show 2>/dev/null || true
  }
  # NumLock off: the navigation keys of the keypad are the show's keys.
  numlock_on && fail "NumLock is on at the start"
  for key in KP_Delete KP_End KP_Insert KP_Prior; do run_key $key stays; done
  # A real press of Num_Lock, then each key of the keypad as X sends it
  # (keypad "." arrives as KP_Decimal with Mod2).
  xdotool key Num_Lock
  wait_for 5 numlock_on || fail "Num_Lock did not set NumLock"
  for key in KP_Delete KP_Insert KP_End KP_Down KP_Next KP_Left KP_Begin KP_Right KP_Home KP_Up KP_Prior; do
    run_key $key ends
  done
  ;;
*) echo "unknown case $case_name" >&2; exit 2 ;;
esac
echo "ok: $case_name"
