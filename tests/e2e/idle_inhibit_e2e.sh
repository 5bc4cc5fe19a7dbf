#!/usr/bin/env bash
# End to end: a running /s show keeps the desktop's idle managers from
# blanking over it, and lets them go when it ends.
# Usage: idle_inhibit_e2e.sh <imagesaver> <saverkit> <screensaver-service>
#   A real XScreenSaver daemon (run by an unprivileged test user, since it
#   refuses root) with its shortest timeout, one minute, does not blank the
#   show in 80 seconds: the show still covers the screen and XScreenSaver
#   reports the screen not blanked. A screen saver service on a session bus
#   of the test's own (org.freedesktop.ScreenSaver) is asked to inhibit
#   while the show runs and to stop when Esc ends it.
set -euo pipefail
engine=$1 saverkit=$2 service=$3

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

if [ "$(id -u)" -eq 0 ]; then
  user=imagesaver-e2e
  id -u "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
  chmod 711 "$work"
  as_user() { runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$uhome" DISPLAY="$DISPLAY" "$@"; }
else
  as_user() { env HOME="$uhome" "$@"; }
fi
uhome=$work/xss-home
mkdir -p "$uhome"
printf 'lock:\t\tFalse\nfade:\t\tFalse\nunfade:\t\tFalse\nsplash:\t\tFalse\ntimeout:\t0:01:00\nmode:\t\tblank\n' \
  > "$uhome/.xscreensaver"
[ "$(id -u)" -eq 0 ] && chown -R "$user" "$uhome"

export TMPDIR=$work/tmp HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$TMPDIR" "$HOME"
start_display Xvfb -screen 0 640x480x24

# A session bus of the test's own with the screen saver service on it.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" & pids+=($!)
wait_for 10 test -s "$work/bus" || fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus") NO_AT_BRIDGE=1
"$service" > "$work/service.log" & pids+=($!)
wait_for 10 grep -q ready "$work/service.log" || fail "the screen saver service did not start"

make_pictures
write_test_data ""
"$saverkit" build --engine "$engine" --data "$work/Test.002" \
  --raw "$work/items/red.png" "$work/items/green.png" "$work/items/blue.png" -o "$work/Test.scr" >/dev/null 2>&1 \
  || fail "saverkit build"
chmod +x "$work/Test.scr"

daemon_up() { as_user xscreensaver-command -version >/dev/null 2>&1; }
# XScreenSaver now and then fails to come up on a busy machine, silently;
# it is then started once more.
for attempt in 1 2; do
  as_user xscreensaver -no-splash -verbose > "$work/xscreensaver.log" 2>&1 & daemon=$!
  pids+=($daemon)
  wait_for 30 daemon_up && break
  [ $attempt = 2 ] && fail "XScreenSaver did not start: $(tail -20 "$work/xscreensaver.log")"
  kill $daemon 2>/dev/null || true
  wait $daemon 2>/dev/null || true
done
# From here on no input reaches the display: left alone, XScreenSaver
# blanks one minute after it started.
start=$SECONDS

"$work/Test.scr" /s & show=$!
pids+=($show)
wait_for 20 pixel_near 320 240 '#E02020' || fail "the show did not start (centre $(pixel 320 240))"
wait_for 10 grep -q '^inhibit [0-9]* imagesaver' "$work/service.log" \
  || fail "the show asked the session bus for no inhibition: $(cat "$work/service.log")"

blanked() { as_user xscreensaver-command -time 2>&1 | grep -q ' blanked since'; }
while [ $((SECONDS - start)) -lt 80 ]; do
  blanked && fail "XScreenSaver blanked over the show after $((SECONDS - start)) s: $(as_user xscreensaver-command -time 2>&1)"
  kill -0 $show 2>/dev/null || fail "the show ended by itself"
  sleep 5
done
blanked && fail "XScreenSaver blanked over the show: $(as_user xscreensaver-command -time 2>&1)"
on_show() { pixel_near 320 240 '#E02020' || near "$(pixel 320 240)" '#20C020' || near "$(pixel 320 240)" '#2020E0'; }
on_show || fail "the show does not cover the screen after 80 s (centre $(pixel 320 240))"

# Esc ends the show: the inhibition is given back.
cookie=$(sed -n 's/^inhibit \([0-9]*\) .*/\1/p' "$work/service.log" | head -n1)
xdotool key Escape
wait_for 10 ended $show || fail "Esc did not end the show"
wait_for 10 grep -qE "^(uninhibit|vanished) $cookie\$" "$work/service.log" \
  || fail "the inhibition was not given back: $(cat "$work/service.log")"
grep -q "^uninhibit $cookie\$" "$work/service.log" || fail "the show left without UnInhibit: $(cat "$work/service.log")"
echo "idle inhibit: ok"
