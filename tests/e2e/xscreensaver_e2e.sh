#!/usr/bin/env bash
# End to end with XScreenSaver itself, on a virtual X display of its own.
# Usage: xscreensaver_e2e.sh <imagesaver> <saverkit> <parent-window-tool>
#   A saver in a folder with a blank in its name is installed with the
#   install command (which lists it in ~/.xscreensaver with "--root", under
#   a name XScreenSaver takes as a program it finds) by an unprivileged test user, since
#   XScreenSaver refuses to run hacks as root; that user's XScreenSaver is
#   activated: the pictures show in XScreenSaver's window, played by the
#   engine inside that window; deactivated: the engine ends and leaves
#   nothing in its working folder. Then a "--window-id" run inside a small
#   test window draws there and nowhere else, and SIGTERM ends it cleanly;
#   "--root --window-id ID" naming the window of XSCREENSAVER_WINDOW, as the
#   settings program's preview pane runs a hack, plays the preview.
# The screenshot of the activated saver is kept as /tmp/xscreensaver_e2e_active.png.
set -euo pipefail
engine=$1 saverkit=$2 parent_tool=$3

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

# The user XScreenSaver runs as: a test user of its own when we are root,
# else ourselves.
if [ "$(id -u)" -eq 0 ]; then
  user=imagesaver-e2e
  id -u "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
  chmod 711 "$work"
  as_user() { runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$uhome" TMPDIR="$utmp" DISPLAY="$DISPLAY" \
    XDG_CONFIG_HOME="$uhome/.config" XDG_DATA_HOME="$uhome/.local/share" "$@"; }
else
  user=$(id -un)
  as_user() { env HOME="$uhome" TMPDIR="$utmp" XDG_CONFIG_HOME="$uhome/.config" XDG_DATA_HOME="$uhome/.local/share" "$@"; }
fi
uhome=$work/home utmp=$work/home/tmp
mkdir -p "$uhome/tmp" "$uhome/My Savers"

start_display Xvfb -screen 0 640x480x24

make_pictures
write_test_data ""
"$saverkit" build --engine "$engine" --data "$work/Test.002" \
  --raw "$work/items/red.png" "$work/items/green.png" "$work/items/blue.png" -o "$uhome/My Savers/Test.scr" >/dev/null 2>&1 \
  || fail "saverkit build"
chmod 755 "$uhome/My Savers/Test.scr"
# XScreenSaver's own settings for the test: no lock, no fades, no splash.
printf 'lock:\t\tFalse\nfade:\t\tFalse\nunfade:\t\tFalse\nsplash:\t\tFalse\ntimeout:\t1:00:00\n' > "$uhome/.xscreensaver"
[ "$(id -u)" -eq 0 ] && chown -R "$user" "$uhome"

# The install command selects the saver in XScreenSaver.
as_user "$uhome/My Savers/Test.scr" path "$uhome/My Savers/" Test.002 true || fail "the install command failed"
grep -q "Test.scr --root" "$uhome/.xscreensaver" || fail "no --root entry: $(cat "$uhome/.xscreensaver")"
# XScreenSaver's test of an installed hack: the command's text after the
# name, up to the first blank, is a program that exists and runs.
program=$(sed -n '/^programs:/,$ s/^[[:space:]]*"Test"[[:space:]]*\([^[:space:]]*\).*/\1/p' "$uhome/.xscreensaver" | head -n1)
[ -n "$program" ] || fail "no entry named Test: $(cat "$uhome/.xscreensaver")"
as_user test -x "$program" -a -f "$program" || fail "XScreenSaver would list the saver as not installed: $program"

daemon_up() { as_user xscreensaver-command -version >/dev/null 2>&1; }
# XScreenSaver itself now and then fails to come up on a busy machine,
# silently; the test then starts it once more.
for attempt in 1 2; do
  as_user xscreensaver -no-splash -verbose > "$work/xscreensaver.log" 2>&1 & daemon=$!
  pids+=($daemon)
  wait_for 30 daemon_up && break
  [ $attempt = 2 ] && fail "XScreenSaver did not start: $(tail -20 "$work/xscreensaver.log";
    as_user xscreensaver-command -version 2>&1; ps -ef | grep -v grep | grep -E 'xscreensaver|Xvfb' || true)"
  echo "XScreenSaver did not come up; its log: $(tail -20 "$work/xscreensaver.log")" >&2
  kill $daemon 2>/dev/null || true
  wait $daemon 2>/dev/null || true
done
engine_pid() { pgrep -u "$user" -f 'Test.scr --root' | head -n1; }
engine_runs() { [ -n "$(engine_pid)" ]; }
working_files() { find "$utmp" -path '*/Sevrin/*' -type f | wc -l; }

# Activation: the pictures in XScreenSaver's window.
as_user xscreensaver-command -activate >/dev/null || fail "xscreensaver-command -activate"
wait_for 20 engine_runs || fail "XScreenSaver did not start the saver: $(tail -5 "$work/xscreensaver.log")"
wait_for 20 pixel_near 320 240 '#E02020' || fail "no picture in XScreenSaver's window (centre $(pixel 320 240))"
shot
cp "$work/shot.png" /tmp/xscreensaver_e2e_active.png
[ "$(pixel 5 5)" = "#000000" ] || fail "the background is not black: $(pixel 5 5)"
pid=$(engine_pid)
# The engine plays in a child of XScreenSaver's window: every top-level
# window on show is XScreenSaver's own, and its window has the engine's inside.
saver_windows=()
for w in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
  xwininfo -id "$w" | grep -q 'Map State: IsViewable' || continue
  xprop -id "$w" WM_CLASS | grep -q xscreensaver || fail "a top-level window that is not XScreenSaver's: $(xwininfo -id "$w" | head -2)"
  saver_windows+=("$w")
done
[ ${#saver_windows[@]} -gt 0 ] || fail "no XScreenSaver window on show"
holds_engine() { for w in "${saver_windows[@]}"; do xwininfo -children -id "$w" | grep -q '[1-9] child' && return 0; done; return 1; }
holds_engine || fail "XScreenSaver's window holds no window of the engine: $(for w in "${saver_windows[@]}"; do xwininfo -tree -id "$w"; done)"
[ "$(working_files)" -gt 0 ] || fail "nothing extracted into the working folder"

# Deactivation: XScreenSaver ends the engine; nothing is left behind.
as_user xscreensaver-command -deactivate >/dev/null || fail "xscreensaver-command -deactivate"
wait_for 15 ended "$pid" || fail "the engine did not end on deactivation"
[ "$(working_files)" -eq 0 ] || fail "files left in the working folder: $(find "$utmp" -path '*/Sevrin/*' -type f)"
[ -z "$(find "$utmp" -maxdepth 2 -name 'window-*')" ] || fail "the copy's working folder was left: $(find "$utmp" | sed -n 1,20p)"

# The engine on its own as a hack, with the flags XScreenSaver's settings
# pane makes of its description's controls: it plays the folder they name.
mkdir -p "$uhome/shows"
convert -size 320x240 xc:'#20C020' "$uhome/shows/green.png"
cp "$engine" "$uhome/imagesaver"
{
  printf 'lock:\t\tFalse\nfade:\t\tFalse\nunfade:\t\tFalse\nsplash:\t\tFalse\ntimeout:\t1:00:00\nmode:\t\tone\nselected:\t0\n'
  printf 'programs:\t\t\\\n  "Image Saver"  %s --root --folder %s --size-mode original --effects none --interval 30 \\n\n' \
    "$uhome/imagesaver" "$uhome/shows"
} > "$uhome/.xscreensaver"
[ "$(id -u)" -eq 0 ] && chown -R "$user" "$uhome"
as_user xscreensaver-command -restart >/dev/null 2>&1 || true  # reads the file anew
wait_for 30 daemon_up || fail "XScreenSaver did not come back after -restart"
hack_pid() { pgrep -u "$user" -f "$uhome/imagesaver --root" | head -n1; }
hack_runs() { [ -n "$(hack_pid)" ]; }
as_user xscreensaver-command -activate >/dev/null || fail "xscreensaver-command -activate"
wait_for 20 hack_runs || fail "XScreenSaver did not start the engine as a hack: $(tail -5 "$work/xscreensaver.log")"
wait_for 20 pixel_near 320 240 '#20C020' || fail "the hack did not play its folder (centre $(pixel 320 240))"
hpid=$(hack_pid)
as_user xscreensaver-command -deactivate >/dev/null || fail "xscreensaver-command -deactivate"
wait_for 15 ended "$hpid" || fail "the hack did not end on deactivation"

# --window-id inside a small test window: the show there, nowhere else.
"$parent_tool" 100 80 200 150 > "$work/parent" & pids+=($!)
wait_for 5 test -s "$work/parent" || fail "no parent window"
parent=$(printf '0x%x' "$(head -n1 "$work/parent")")
# (run by this script's user directly, so that the signal reaches the engine)
env HOME="$uhome" TMPDIR="$utmp" XDG_CONFIG_HOME="$uhome/.config" XDG_DATA_HOME="$uhome/.local/share" \
  "$uhome/My Savers/Test.scr" --window-id "$parent" & app=$!
pids+=($app)
wait_for 10 pixel_near 200 155 '#E02020' || fail "the show did not draw inside the test window (centre $(pixel 200 155))"
shot
cp "$work/shot.png" /tmp/xscreensaver_e2e_window_id.png
for p in "101 81" "298 228"; do  # corners of the test window: the picture (red, 320 x 240) fills it
  near "$(pixel $p)" '#E02020' || fail "the show does not fill the test window at $p: $(pixel $p)"
done
for p in "50 50" "350 300" "99 79" "301 231"; do
  [ "$(pixel $p)" = "#000000" ] || fail "drawn outside the test window at $p: $(pixel $p)"
done
xwininfo -children -id "$parent" | grep -q '1 child' || fail "the show window is no child of the test window"
kill -TERM $app
wait_for 10 ended $app || fail "SIGTERM did not end the --window-id run"
set +e; wait $app; rc=$?; set -e
[ $rc -eq 0 ] || fail "the --window-id run ended with $rc"
[ "$(working_files)" -eq 0 ] || fail "files left after the --window-id run"

# The settings program's preview pane: it adds "--window-id ID" after the
# list's "--root", with XSCREENSAVER_WINDOW naming the same window; typed
# by hand without the variable the order is the same. Either way the run
# plays inside that window (the last one named), not on the whole screen.
"$parent_tool" 350 300 200 100 > "$work/pane" & pids+=($!)
wait_for 5 test -s "$work/pane" || fail "no pane window"
pane=$(printf '0x%x' "$(head -n1 "$work/pane")")
for variable in "$pane" ""; do
  env HOME="$uhome" TMPDIR="$utmp" XDG_CONFIG_HOME="$uhome/.config" XDG_DATA_HOME="$uhome/.local/share" \
    XSCREENSAVER_WINDOW="$variable" "$uhome/My Savers/Test.scr" --root --window-id "$pane" & app=$!
  pids+=($app)
  wait_for 10 pixel_near 450 350 '#E02020' || fail "no show in the pane (variable '$variable'; centre $(pixel 450 350))"
  shot
  for p in "50 50" "320 240" "349 299"; do
    [ "$(pixel $p)" = "#000000" ] || fail "drawn outside the pane at $p (variable '$variable'): $(pixel $p)"
  done
  xwininfo -children -id "$pane" | grep -q '1 child' || fail "the show window is no child of the pane"
  kill -TERM $app
  wait_for 10 ended $app || fail "SIGTERM did not end the run in the pane"
  wait $app 2>/dev/null || true
done
echo "xscreensaver: ok"
