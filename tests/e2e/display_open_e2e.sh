#!/usr/bin/env bash
# End to end: how the engine opens its X display.
# Usage: display_open_e2e.sh <imagesaver> <saverkit>
#   A show started before its X server takes clients waits for it and plays
#   (a server that starts, or resets after its last client left, refuses
#   connections for a moment). A display without a server, and a server that
#   refuses the connection for want of the authority file's key, end the run
#   with a word that says so, not with "set DISPLAY".
set -euo pipefail
engine=$1 saverkit=$2

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

export TMPDIR=$work/tmp HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$TMPDIR" "$HOME"
unset WAYLAND_DISPLAY
make_pictures
write_test_data ""
"$saverkit" build --engine "$engine" --data "$work/Test.002" \
  --raw "$work/items/red.png" "$work/items/green.png" "$work/items/blue.png" -o "$work/Test.scr" >/dev/null 2>&1 \
  || fail "saverkit build"
chmod +x "$work/Test.scr"

# A display number nobody uses now.
free_display() {
  local n
  for n in $(shuf -i 300-899 -n 50); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { echo $n; return 0; }
  done
  return 1
}

# No server on the display: the run ends and says so.
n=$(free_display) || fail "no free display number"
set +e
DISPLAY=:$n timeout 30 "$work/Test.scr" /s 2> "$work/none.err"; rc=$?
set -e
[ $rc -ne 0 ] && [ $rc -ne 124 ] || fail "the run on a display without a server ended with $rc"
grep -q "no X server listens on /tmp/.X11-unix/X$n" "$work/none.err" || fail "no word about the missing server: $(cat "$work/none.err")"

# A server that wants a key the run does not have.
xauth -f "$work/auth" add ":$n" . "$(mcookie)" 2>/dev/null
Xvfb ":$n" -auth "$work/auth" -nolisten tcp -screen 0 320x240x24 2> "$work/xvfb-auth.log" & xvfb=$!
pids+=($xvfb)
authorised() { XAUTHORITY=$work/auth DISPLAY=:$n xdotool getdisplaygeometry >/dev/null 2>&1; }
wait_for 10 authorised || fail "the server with an authority file did not start"
set +e
DISPLAY=:$n XAUTHORITY=$work/none timeout 30 "$work/Test.scr" /s 2> "$work/auth.err"; rc=$?
set -e
[ $rc -ne 0 ] && [ $rc -ne 124 ] || fail "the run without the key ended with $rc"
grep -q "refused the connection: an authority file without the display's key (XAUTHORITY=$work/none)" "$work/auth.err" \
  || fail "no word about the authority file: $(cat "$work/auth.err")"
kill $xvfb; wait $xvfb 2>/dev/null || true

# The server comes a second after the show starts: the show waits and plays.
n=$(free_display) || fail "no free display number"
DISPLAY=:$n "$work/Test.scr" /s 2> "$work/late.err" & show=$!
pids+=($show)
sleep 1
Xvfb ":$n" -nolisten tcp -screen 0 640x480x24 2> "$work/xvfb-late.log" & pids+=($!)
export DISPLAY=:$n
wait_for 20 pixel_near 320 240 '#E02020' || fail "the show did not play on a server that came late: $(cat "$work/late.err")"
xdotool key Escape
wait_for 10 ended $show || fail "Esc did not end the show"
echo "display open: ok"
