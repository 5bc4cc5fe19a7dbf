#!/usr/bin/env bash
# End-to-end checks of a packaged saver under the faults a user's machine
# has, on virtual X displays.
# Usage: faults_e2e.sh <case> <imagesaver> <saverkit>
#   two_copies     a second copy on the same display ends at once and leaves
#                  the running copy's extracted files whole; of eight copies
#                  started at once one plays its whole show
#   two_displays   the same saver on two displays of one user: both play
#   kill_extract   SIGKILL in the middle of extracting a big item: the next
#                  run shows the picture (nothing cut short is trusted);
#                  SIGTERM in the middle ends the run at once, nothing left
#   full_disk      a working folder on a full file system: the item that
#                  does not fit is skipped, leaves no partial file, and the
#                  next picture shows
#   file_limit     the same under a file-size limit (ulimit -f)
#   planted        a library dropped beside the saver, in the per-user
#                  folder and on the loader's path is never loaded
#   memory         a show whose first item is a 400 MB picture file peaks
#                  within 64 MB of a show of the same picture small
#   stop_extract   Esc, and the window closing, while a big item is being
#                  extracted: the show ends without the copy ever reaching
#                  its end, and leaves nothing behind
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
case_name=$1 engine=$2 saverkit=$3

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

export TMPDIR=$work/tmp HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$TMPDIR" "$HOME"
unset XDG_RUNTIME_DIR WAYLAND_DISPLAY

make_pictures
# big.png: the red picture followed by $1 MB of padding that no decoder
# reads (a PNG ends at its IEND chunk): a big item that still shows red.
make_big() {
  cp "$work/items/red.png" "$work/items/big.png"
  head -c "$(( $1 * 1024 * 1024 ))" /dev/zero >> "$work/items/big.png"
}
# make_saver <data extra> <items...>: $work/Test.scr showing the items in order.
make_saver() {
  local extra=$1; shift
  printf '[Set]\r\nImageInterval=2\r\nImageSequence=0\r\nEffectSpeed2=1\r\nImageSize=1\r\nuseeffects=59,\r\n%s' \
    "$extra" > "$work/Test.002"
  printf '[Pictures]\r\n' >> "$work/Test.002"
  for item in "$@"; do
    case $item in *.png) printf '%s=1\r\n' "$(basename "$item")" >> "$work/Test.002" ;; esac
  done
  "$saverkit" build --engine "$engine" --data "$work/Test.002" --raw "$@" -o "$work/Test.scr" >/dev/null 2>&1 \
    || fail "saverkit build"
  chmod +x "$work/Test.scr"
}
# working_files [<display key>]: the files of the working folders (of one display's).
working_files() { find "$TMPDIR" -path "*${1:+/display-$1}/Sevrin/*" -type f 2>/dev/null | sort; }
# ends_cleanly <pid> [<display key>]: the copy ends by itself with exit code 0
# and nothing left in its working folder.
ends_cleanly() {
  wait_for 20 ended "$1" || fail "the copy did not end"
  set +e; wait "$1"; local rc=$?; set -e
  [ $rc -eq 0 ] || fail "the copy ended with $rc"
  [ -z "$(working_files "${2:-}")" ] || fail "files left: $(working_files "${2:-}")"
}
start_display Xvfb -noreset -screen 0 640x480x24

case $case_name in
two_copies)
  make_saver "" "$work/items/red.png" "$work/items/green.png" "$work/items/blue.png"
  "$work/Test.scr" /s & first=$!; pids+=($first)
  wait_for 15 pixel_near 320 240 '#E02020' || fail "the first copy shows no picture"
  before=$(working_files | xargs md5sum)
  [ -n "$before" ] || fail "the first copy extracted nothing"
  # Every file the first copy had is there and whole; files it extracts
  # meanwhile (its next picture) may come.
  first_files_whole() { printf '%s\n' "$before" | md5sum --check --status -; }
  for mode in /s /c /p; do
    "$work/Test.scr" $mode 4711 & second=$!
    wait_for 15 ended $second || fail "the second copy ($mode) did not end"
    first_files_whole || fail "the second copy ($mode) changed the first's files"
  done
  kill -0 $first || fail "the first copy ended"
  wait_for 10 pixel_near 320 240 '#20C020' || fail "the first copy shows no next picture"
  kill -TERM $first
  ends_cleanly $first
  # Eight copies started at once (a double click twice over): one plays its
  # whole show, whatever the others deleted on their way out.
  starters=()
  for _ in 1 2 3 4 5 6 7 8; do "$work/Test.scr" /s & starters+=($!); pids+=($!); done
  sleep 3
  running=()
  for p in "${starters[@]}"; do kill -0 $p 2>/dev/null && running+=($p); done
  [ ${#running[@]} -eq 1 ] || fail "${#running[@]} of eight simultaneous copies run"
  wait_for 15 pixel_near 320 240 '#20C020' || fail "the copy that runs does not go on to its next picture"
  wait_for 10 pixel_near 320 240 '#2020E0' || fail "the copy that runs does not show its third picture"
  kill -TERM ${running[0]}
  ends_cleanly ${running[0]}
  ;;

two_displays)
  make_saver "" "$work/items/red.png" "$work/items/green.png" "$work/items/blue.png"
  first_display=$DISPLAY
  "$work/Test.scr" /s & first=$!; pids+=($first)
  wait_for 15 pixel_near 320 240 '#E02020' || fail "no picture on the first display"
  start_display Xvfb -noreset -screen 0 640x480x24
  second_display=$DISPLAY
  [ "$second_display" != "$first_display" ] || fail "one display twice"
  "$work/Test.scr" /s & second=$!; pids+=($second)
  wait_for 15 pixel_near 320 240 '#E02020' || fail "no picture on the second display ($second_display)"
  kill -0 $second || fail "the copy on the second display ended"
  # Each display has a working folder of its own.
  [ "$(find "$TMPDIR" -type d -name Sevrin | wc -l)" -ge 2 ] || fail "the displays share one working folder"
  kill -TERM $second
  ends_cleanly $second "x11-${second_display#:}"
  [ -n "$(working_files "x11-${first_display#:}")" ] || fail "the second copy emptied the first display's folder"
  export DISPLAY=$first_display
  kill -0 $first || fail "the first display's copy ended with the second's"
  wait_for 10 pixel_near 320 240 '#20C020' || fail "the first display's show stopped"
  kill -TERM $first
  ends_cleanly $first
  ;;

kill_extract)
  make_big 300
  make_saver "" "$work/items/big.png" "$work/items/green.png"
  # The item under its own name, and under any name while it is written.
  final_seen() { [ -n "$(find "$TMPDIR" -path '*/Sevrin/big.png' 2>/dev/null)" ]; }
  partial_seen() { [ -n "$(find "$TMPDIR" -path '*/Sevrin/big.png*' -size +1M 2>/dev/null)" ]; }
  "$work/Test.scr" /s & app=$!; pids+=($app)
  wait_for 20 final_seen || fail "the big item was never extracted"
  kill -KILL $app
  wait $app 2>/dev/null || true
  # A file under the item's own name is whole.
  left=$(find "$TMPDIR" -path '*/Sevrin/big.png' -type f)
  [ -z "$left" ] || cmp -s "$left" "$work/items/big.png" || fail "a cut-short item lies under its own name"
  # Killed while the item is written: the next run does not trust what is left.
  "$work/Test.scr" /s & app=$!; pids+=($app)
  wait_for 20 partial_seen || fail "the big item was never extracted (second run)"
  kill -KILL $app
  wait $app 2>/dev/null || true
  "$work/Test.scr" /s & app=$!; pids+=($app)
  wait_for 30 pixel_near 320 240 '#E02020' || fail "the picture does not show after the killed runs"
  kill -TERM $app
  ends_cleanly $app
  # SIGTERM while the item is written: the run ends, nothing left.
  "$work/Test.scr" /s & app=$!; pids+=($app)
  wait_for 20 partial_seen || fail "the big item was never extracted (last run)"
  sent=$(date +%s%N)
  kill -TERM $app
  wait_for 20 ended $app || fail "no end on SIGTERM during the extraction"
  echo "ended $(( ($(date +%s%N) - sent) / 1000000 )) ms after SIGTERM (as seen from here)"
  ends_cleanly $app
  ;;

full_disk | file_limit)
  make_big 6
  make_saver "" "$work/items/big.png" "$work/items/green.png" "$work/items/blue.png"
  if [ "$case_name" = full_disk ]; then
    # A working folder on a file system of 4 MB: the big item cannot fit.
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: mounting a small file system needs root"; exit 0; }
    mkdir -p "$work/small"
    mount -t tmpfs -o size=4m tmpfs "$work/small" || { echo "SKIP: no tmpfs mount here"; exit 0; }
    unmount_small() {
      for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
      wait 2>/dev/null || true
      umount "$work/small" 2>/dev/null || true
    }
    E2E_CLEANUP=unmount_small
    export TMPDIR=$work/small
    "$work/Test.scr" /s & app=$!; pids+=($app)
  else
    # Writes beyond 2 MB fail.
    (ulimit -f 2048; exec "$work/Test.scr" /s) & app=$!; pids+=($app)
  fi
  wait_for 30 pixel_near 320 240 '#20C020' || fail "the next picture does not show after the failed extraction"
  kill -0 $app || fail "the saver ended"
  [ -z "$(find "$TMPDIR" -path '*/Sevrin/*' -name 'big.png*')" ] || fail "partial files left: $(working_files)"
  wait_for 10 pixel_near 320 240 '#2020E0' || fail "the show does not go on"
  kill -TERM $app
  ends_cleanly $app
  ;;

planted)
  # A library whose constructor leaves a mark, under every name and in
  # every folder a careless loader would look in.
  printf '#include <stdio.h>\n__attribute__((constructor)) static void planted(void) {\n  FILE* f = fopen("%s", "w"); if (f) fclose(f);\n}\n' \
    "$work/PLANTED" > "$work/planted.c"
  cc -shared -fPIC -o "$work/planted.so" "$work/planted.c" || fail "cannot build the planted library"
  sox -n -r 44100 -c 2 -b 16 "$work/items/song.wav" synth 3 sine 440 vol 0.5
  lame --quiet -b 128 "$work/items/song.wav" "$work/items/song.mp3"
  printf '[Set]\r\nImageInterval=30\r\nImageSequence=0\r\nEffectSpeed2=1\r\nImageSize=1\r\nuseeffects=59,\r\nPlayMusic=1\r\nMediaPlayerMp3=0\r\n[Pictures]\r\nred.png=1\r\n[Music]\r\nsong.mp3=1\r\n' \
    > "$work/Test.002"
  mkdir -p "$work/Downloads" "$XDG_DATA_HOME/imagesaver/system" "$work/lib"
  # The saver carries no decoder library: an engine copied away from its
  # build folder (whose library would be packaged) stands for an engine
  # without one.
  cp "$engine" "$work/lib/imagesaver"
  "$saverkit" build --engine "$work/lib/imagesaver" --data "$work/Test.002" \
    --raw "$work/items/red.png" "$work/items/song.mp3" -o "$work/Downloads/Test.scr" >/dev/null 2>&1 || fail "saverkit build"
  chmod +x "$work/Downloads/Test.scr"
  for name in libmpegdll.so MPEGDLL.DLL mpegdll.dll; do
    cp "$work/planted.so" "$work/Downloads/$name"
    cp "$work/planted.so" "$XDG_DATA_HOME/imagesaver/system/$name"
    cp "$work/planted.so" "$work/lib/$name"
  done
  for mode in packaged unpackaged; do
    if [ $mode = packaged ]; then
      (cd "$work/Downloads" && LD_LIBRARY_PATH=$work/lib exec ./Test.scr /s) & app=$!
    else
      cp "$work/Test.002" "$work/lib/imagesaver.002"
      cp "$work/items/red.png" "$work/items/song.mp3" "$work/lib/"
      (cd "$work/Downloads" && LD_LIBRARY_PATH=$work/lib exec "$work/lib/imagesaver" /s) & app=$!
    fi
    pids+=($app)
    wait_for 15 pixel_near 320 240 '#E02020' || fail "$mode: the show did not start"
    sleep 2  # the music has started by now
    kill -TERM $app
    ends_cleanly $app
    [ ! -e "$work/PLANTED" ] || fail "$mode: a planted library was loaded"
  done
  ;;

memory)
  # peak_kb <saver>: the show's peak resident memory once its picture shows.
  peak_kb() {
    "$1" /s & local app=$!; pids+=($app)
    wait_for 60 pixel_near 320 240 '#E02020' || fail "no picture ($1)"
    local peak; peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$app/status")
    kill -TERM $app
    ends_cleanly $app
    echo "$peak"
  }
  make_saver "" "$work/items/red.png" "$work/items/green.png"
  small=$(peak_kb "$work/Test.scr")
  make_big 400
  make_saver "" "$work/items/big.png" "$work/items/green.png"
  rm -f "$work/items/big.png"
  big=$(peak_kb "$work/Test.scr")
  echo "peak: ${small} kB with the small picture, ${big} kB with the 400 MB one"
  [ "$big" -le $(( small + 64 * 1024 )) ] || fail "the 400 MB item took $(( (big - small) / 1024 )) MB more"
  ;;

stop_extract)
  make_big 400
  make_saver "" "$work/items/big.png" "$work/items/green.png"
  rm -f "$work/items/big.png"
  # close_window <window>: what a window manager does when the user closes
  # a window (WM_DELETE_WINDOW).
  cat > "$work/close_window.c" <<'C'
#include <X11/Xlib.h>
#include <stdlib.h>
int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (!d || argc < 2) return 1;
  XEvent e = {0};
  e.xclient.type = ClientMessage;
  e.xclient.window = (Window)strtoul(argv[1], NULL, 0);
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
  XCloseDisplay(d);
  return 0;
}
C
  cc -o "$work/close_window" "$work/close_window.c" -lX11 || fail "cannot build close_window"
  final_seen() { [ -n "$(find "$TMPDIR" -path '*/Sevrin/big.png' 2>/dev/null)" ]; }
  partial_seen() { [ -n "$(find "$TMPDIR" -path '*/Sevrin/big.png~' 2>/dev/null)" ]; }
  now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
  show_window() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n1; }
  # until_seen <pid> <what>: looks often, so that the copy is caught at its start.
  until_seen() {
    local end=$((SECONDS + 20))
    until $2; do
      ended $1 && fail "the run ended before $2"
      [ $SECONDS -lt $end ] || fail "never $2"
      sleep 0.005
    done
  }
  # The whole extraction, as seen from here: from the temporary file's
  # start to the item under its own name.
  "$work/Test.scr" /s & app=$!; pids+=($app)
  until_seen $app partial_seen
  t0=$(now_ms)
  until_seen $app final_seen
  full=$(( $(now_ms) - t0 ))
  wait_for 30 pixel_near 320 240 '#E02020' || fail "the big picture does not show"
  kill -TERM $app
  ends_cleanly $app
  for end in esc close; do
    "$work/Test.scr" /s & app=$!; pids+=($app)
    wait_for 20 show_window $app >/dev/null || fail "$end: no show window"
    win=$(show_window $app)
    until_seen $app partial_seen
    t0=$(now_ms)
    case $end in
      esc) xdotool key Escape ;;
      close) "$work/close_window" "$win" || fail "cannot send WM_DELETE_WINDOW" ;;
    esac
    until ended $app; do
      final_seen && fail "$end: the extraction went on to its end"
      sleep 0.005
    done
    took=$(( $(now_ms) - t0 ))
    # The item never came under its own name: the copy stopped. The times are
    # for the reader (a sanitizer build's own end takes longer than the copy).
    echo "$end: the run ended $took ms after; the whole extraction takes $full ms"
    ends_cleanly $app
  done
  ;;

*) fail "unknown case $case_name" ;;
esac
echo "$case_name: ok"
