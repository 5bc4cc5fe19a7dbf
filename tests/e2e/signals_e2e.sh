#!/usr/bin/env bash
# End-to-end checks of the orderly end on a signal, on a virtual X display.
# Usage: signals_e2e.sh show|preview|dialog <imagesaver> <saverkit> <parent-window-tool> <saver-state-tool>
# For each of SIGTERM, SIGINT and SIGHUP: the packaged saver runs in the
# mode (/s, /p in a test window, /c), has extracted its files, gets the
# signal, and ends by itself with exit code 0, its windows gone, nothing
# left in its working folder and the X server's screen saver working again
# (the show keeps it from coming on; afterwards an idle display blanks).
set -euo pipefail
case_name=$1 engine=$2 saverkit=$3 parent_tool=$4 state_tool=$5

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

export TMPDIR=$work/tmp HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$TMPDIR" "$HOME"
start_display Xvfb -screen 0 640x480x24

make_pictures
write_test_data ""
"$saverkit" build --engine "$engine" --data "$work/Test.002" \
  --raw "$work/items/red.png" "$work/items/green.png" "$work/items/blue.png" -o "$work/Test.scr" >/dev/null 2>&1 \
  || fail "saverkit build"
chmod +x "$work/Test.scr"
working_folder_files() { find "$TMPDIR" -path '*/Sevrin/*' -type f | wc -l; }
saver_state() { "$state_tool"; }
saver_on() { [ "$(saver_state)" = 1 ]; }
window_count() { xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l; }
dialog_shown() { [ "$(window_count '^Image Saver Setting$')" -gt 0 ]; }

if [ "$case_name" = preview ]; then
  "$parent_tool" 100 80 200 150 > "$work/parent" & pids+=($!)
  wait_for 5 test -s "$work/parent" || fail "no parent window"
  parent=$(head -n1 "$work/parent")
fi

for sig in TERM INT HUP; do
  # The server's screen saver comes on after two idle seconds: from the
  # start for the show, which must keep it off; for the other modes, which
  # leave it alone, only once their window is checked.
  xset s off
  [ "$case_name" = show ] && xset s 2 0
  case $case_name in
    show)    "$work/Test.scr" /s & app=$! ;;
    preview) "$work/Test.scr" /p "$parent" & app=$! ;;
    dialog)  "$work/Test.scr" /c & app=$! ;;
  esac
  pids+=($app)
  case $case_name in
    show)
      wait_for 10 pixel_near 320 240 '#E02020' || fail "SIG$sig: the show did not start"
      sleep 3
      [ "$(saver_state)" = 0 ] || fail "SIG$sig: the screen saver came on during the show"
      ;;
    preview)
      wait_for 10 pixel_near 200 155 '#E02020' || fail "SIG$sig: the preview did not start"
      ;;
    dialog)
      wait_for 20 dialog_shown || fail "SIG$sig: no settings dialog"
      ;;
  esac
  [ "$(working_folder_files)" -gt 0 ] || fail "SIG$sig: nothing was extracted into the working folder"
  xset s 2 0
  kill -s "$sig" $app
  wait_for 10 ended $app || fail "SIG$sig: the $case_name did not end"
  set +e; wait $app; rc=$?; set -e
  [ $rc -eq 0 ] || fail "SIG$sig: the $case_name ended with $rc"
  [ "$(working_folder_files)" -eq 0 ] || fail "SIG$sig: files left: $(find "$TMPDIR" -path '*/Sevrin/*' -type f)"
  [ "$(window_count '^Image Saver Setting$')" -eq 0 ] || fail "SIG$sig: the dialog is still there"
  [ "$(xwininfo -children -id "${parent:-$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')}" \
      | grep -c 'PreviewForm')" -eq 0 ] || fail "SIG$sig: the preview window is still there"
  if [ "$case_name" = show ]; then
    shot
    [ "$(pixel 320 240)" = "#000000" ] || fail "SIG$sig: the show window is still there"
  fi
  # Given back: an idle display now gets its screen saver.
  wait_for 6 saver_on || fail "SIG$sig: the screen saver does not come on after the end (state $(saver_state))"
  xdotool mousemove 1 1 mousemove 2 2  # wake the display for the next round
  echo "SIG$sig: ok"
done
echo "signals $case_name: ok"
