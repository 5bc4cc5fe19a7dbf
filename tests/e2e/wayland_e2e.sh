#!/usr/bin/env bash
# End to end as a native Wayland client, under weston.
# Usage: wayland_e2e.sh <imagesaver> <saverkit> <feed server script> <parent-window-tool>
#   With only WAYLAND_DISPLAY set (no X display): on weston's headless
#   output the show plays full-screen, covering the output and weston's
#   panel, and SIGTERM ends it with exit code 0 and an empty working folder;
#   XScreenSaver's hack mode and /p, which need a foreign X window, say so
#   and end; a saver with feeds shows the news list over its pictures,
#   blended. In two outputs of a weston nested in a virtual X display (its
#   keyboard is the X display's, so xdotool types into it) the show and a
#   cover window are full-screen on one output each, and Esc ends the show;
#   there, with DISPLAY set too (as Xwayland sets it), a --window-id run
#   plays inside that X window. Under sway
#   (headless; run by an unprivileged test user, since sway refuses root),
#   swayidle's idle command does not run while the show runs, the show
#   holding an idle inhibitor, and runs once it has ended.
set -euo pipefail
engine=$1 saverkit=$2 server=$3 parent_tool=$4

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

export TMPDIR=$work/tmp HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/run NO_AT_BRIDGE=1
mkdir -p "$TMPDIR" "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
make_pictures
write_test_data ""
"$saverkit" build --engine "$engine" --data "$work/Test.002" \
  --raw "$work/items/red.png" "$work/items/green.png" "$work/items/blue.png" -o "$work/Test.scr" >/dev/null 2>&1 \
  || fail "saverkit build"
chmod +x "$work/Test.scr"
working_folder_files() { find "$TMPDIR" -path '*/Sevrin/*' -type f | wc -l; }

# start_weston <socket> <backend arguments...>
start_weston() {
  local socket=$1; shift
  weston --socket="$socket" --debug --idle-time=0 "$@" > "$work/weston-$socket.log" 2>&1 & pids+=($!)
  wait_for 20 test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not start: $(tail -5 "$work/weston-$socket.log")"
  export WAYLAND_DISPLAY=$socket
}
# A screenshot of weston's output into $work/shot.png (weston's own
# screenshooter, which --debug allows).
wshot() {
  rm -f "$work"/wayland-screenshot*.png
  (cd "$work" && timeout 20 weston-screenshooter >/dev/null 2>&1) || return 1
  mv "$work"/wayland-screenshot*.png "$work/shot.png"
}
wpixel_near() { wshot && near "$(pixel "$1" "$2")" "$3"; }

unset DISPLAY
start_weston headless --backend=headless-backend.so --use-pixman --width=640 --height=480
"$work/Test.scr" /s 2> "$work/show.err" & show=$!
pids+=($show)
wait_for 20 wpixel_near 320 240 '#E02020' || fail "the show did not play on Wayland: $(cat "$work/show.err")"
cp "$work/shot.png" /tmp/wayland_e2e_show.png
# Full-screen: black to the output's edges, weston's panel along the top covered.
for p in "2 2" "320 10" "637 477"; do
  [ "$(pixel $p)" = "#000000" ] || fail "the show does not cover the output at $p: $(pixel $p)"
done
[ "$(working_folder_files)" -gt 0 ] || fail "nothing was extracted into the working folder"
kill -TERM $show
wait_for 10 ended $show || fail "SIGTERM did not end the show"
set +e; wait $show; rc=$?; set -e
[ $rc -eq 0 ] || fail "the show ended with $rc on SIGTERM"
[ "$(working_folder_files)" -eq 0 ] || fail "files left in the working folder: $(find "$TMPDIR" -path '*/Sevrin/*' -type f)"

# The preview in a window of its own (/p 0) and the settings dialog (/c)
# are windows on the output; SIGTERM ends each.
for args in "/p 0" "/c"; do
  wshot || fail "no screenshot"
  before=$(convert "$work/shot.png" -format '%[fx:mean]' info:)
  "$work/Test.scr" $args 2> "$work/mode.err" & app=$!
  pids+=($app)
  changed() { wshot && [ "$(convert "$work/shot.png" -format '%[fx:mean]' info:)" != "$before" ]; }
  wait_for 20 changed || fail "'$args' showed no window on Wayland: $(cat "$work/mode.err")"
  [ "$args" = "/c" ] || wait_for 20 wpixel_near 320 240 '#E02020' || fail "the preview window shows no picture"
  kill -TERM $app
  wait_for 10 ended $app || fail "SIGTERM did not end '$args' on Wayland"
  set +e; wait $app; rc=$?; set -e
  [ $rc -eq 0 ] || fail "'$args' ended with $rc"
done

# The modes that play in a foreign window need X11: they say so and end.
for args in "--root" "/p 4711"; do
  set +e
  XSCREENSAVER_WINDOW=0x400BFA timeout 20 "$work/Test.scr" $args 2> "$work/x11.err"; rc=$?
  set -e
  [ $rc -ne 124 ] || fail "'$args' did not end under Wayland"
  grep -q "takes an X11 display" "$work/x11.err" || fail "'$args' under Wayland said: $(cat "$work/x11.err")"
done

# The news overlays: a saver with a feed of a loopback server, on an output
# of 800 x 600 (the red picture at 240..560 x 180..420).
start_test_server "$server" --lifetime 120
write_test_data $'UseFeed=1\r\nBlogInterval=600\r\nBlogListShow=1\r\nBlogListBlendValue=200\r\nBlogShow=1\r\n'
printf '[feeds]\r\nAtom=http://127.0.0.1:%s/atom.xml\r\n' "$port" >> "$work/Test.002"
"$saverkit" build --engine "$engine" --data "$work/Test.002" \
  --raw "$work/items/red.png" "$work/items/green.png" "$work/items/blue.png" -o "$work/News.scr" >/dev/null 2>&1 \
  || fail "saverkit build of the news saver"
chmod +x "$work/News.scr"
start_weston news --backend=headless-backend.so --use-pixman --width=800 --height=600
"$work/News.scr" /s 2> "$work/news.err" & show=$!
pids+=($show)
# The list's black over the picture shows it through at 255 - 200.
wait_for 30 wpixel_near 440 290 '#300707' \
  || fail "no news list over the picture on Wayland ($(pixel 440 290)): $(cat "$work/news.err")"
kill -TERM $show
wait_for 10 ended $show || fail "SIGTERM did not end the news show"

# Two outputs, in a weston nested in a virtual X display: the show on the
# first, a cover window with its own show on the second, each full-screen
# (the panel covered);
# Esc typed into it by xdotool ends the show.
start_display Xvfb -screen 0 1400x600x24
start_weston nested --backend=x11-backend.so --use-pixman --output-count=2 --width=640 --height=480
xdotool mousemove 320 240
DISPLAY= "$work/Test.scr" /s 2> "$work/show2.err" & show=$!
pids+=($show)
wait_for 20 wpixel_near 320 240 '#E02020' || fail "the show did not play in the nested weston: $(cat "$work/show2.err")"
cp "$work/shot.png" /tmp/wayland_e2e_two_outputs.png
[ "$(identify -format %w "$work/shot.png")" = 1280 ] || fail "weston has not two outputs side by side"
# (ImageSameMonitor is on by default: the cover window plays a show of its own.)
near "$(pixel 960 240)" '#E02020' || fail "the second output plays no show: $(pixel 960 240)"
for p in "320 10" "960 10" "1277 477"; do
  [ "$(pixel $p)" = "#000000" ] || fail "an output or its panel is not covered at $p: $(pixel $p)"
done
xdotool key Escape
wait_for 10 ended $show || fail "Esc did not end the show on Wayland"
set +e; wait $show; rc=$?; set -e
[ $rc -eq 0 ] || fail "the show ended with $rc on Esc"
[ "$(working_folder_files)" -eq 0 ] || fail "files left in the working folder after Esc"
# A session with both displays: the run for another program's window takes X11.
"$parent_tool" 700 80 200 150 > "$work/parent" & pids+=($!)
wait_for 5 test -s "$work/parent" || fail "no parent window"
"$work/Test.scr" --window-id "$(head -n1 "$work/parent")" 2> "$work/hosted.err" & app=$!
pids+=($app)
wait_for 10 pixel_near 800 155 '#E02020' || fail "the --window-id run did not play in the X window: $(cat "$work/hosted.err")"
kill -TERM $app
wait_for 10 ended $app || fail "SIGTERM did not end the --window-id run"

# Idle inhibit, under sway with swayidle (when installed).
if command -v sway >/dev/null && command -v swayidle >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    user=imagesaver-e2e
    id -u "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
    chmod 711 "$work"
    # exec and setpriv: "as_user ... &" becomes the program itself, so that
    # its pid is the one the clean-up and the signals below reach.
    as_user() { exec setpriv --reuid="$user" --regid="$user" --clear-groups -- env -i PATH=/usr/bin:/bin \
      HOME="$u/home" TMPDIR="$u/tmp" XDG_RUNTIME_DIR="$u/run" NO_AT_BRIDGE=1 "$@"; }
  else
    as_user() { exec env -i PATH=/usr/bin:/bin HOME="$u/home" TMPDIR="$u/tmp" XDG_RUNTIME_DIR="$u/run" NO_AT_BRIDGE=1 "$@"; }
  fi
  u=$work/sway
  mkdir -p "$u/run" "$u/tmp" "$u/home"
  chmod 700 "$u/run"
  cp "$work/Test.scr" "$u/Test.scr"
  echo 'output * resolution 640x480' > "$u/sway.conf"
  [ "$(id -u)" -eq 0 ] && chown -R "$user" "$u"
  as_user env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 \
    sway -c "$u/sway.conf" > "$work/sway.log" 2>&1 & pids+=($!)
  sway_up() { ls "$u/run" | grep -q '^wayland-[0-9]*$'; }
  wait_for 20 sway_up || fail "sway did not start: $(tail -5 "$work/sway.log")"
  socket=$(ls "$u/run" | grep '^wayland-[0-9]*$' | head -n1)
  as_user env WAYLAND_DISPLAY="$socket" "$u/Test.scr" /s 2> "$work/sway-show.err" & show=$!
  pids+=($show)
  shown() { [ -n "$(find "$u/tmp" -path "*/Sevrin/*" -type f 2>/dev/null)" ]; }
  wait_for 20 shown || fail "the show did not start under sway: $(cat "$work/sway-show.err")"
  # Idle after 3 seconds without input (there is none in a headless sway).
  as_user env WAYLAND_DISPLAY="$socket" swayidle -w timeout 3 "echo idle >> $u/idle.log" > "$work/swayidle.log" 2>&1 &
  pids+=($!)
  sleep 8
  [ ! -s "$u/idle.log" ] || fail "sway went idle while the show ran"
  kill -0 $show 2>/dev/null || fail "the show under sway ended by itself: $(cat "$work/sway-show.err")"
  kill -TERM $show
  engine_pid=$show
  wait_for 10 ended "$engine_pid" || fail "SIGTERM did not end the show under sway"
  # The inhibitor went with the show: idle comes.
  wait_for 15 test -s "$u/idle.log" || fail "sway never went idle after the show: $(tail -3 "$work/swayidle.log")"
fi
echo "wayland: ok"
