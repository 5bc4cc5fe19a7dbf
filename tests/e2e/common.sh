# Sourced by the end-to-end scripts: a private work folder removed on exit,
# virtual displays, screenshots and pixel probes, and waiting.
# After sourcing: $work is the work folder; add the process ids to stop at
# the end to the array `pids`; a script with its own clean-up names it in
# E2E_CLEANUP before it fails or exits.
work=$(mktemp -d)
pids=()
e2e_cleanup() {
  [ -n "${E2E_CLEANUP:-}" ] && "$E2E_CLEANUP"
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap e2e_cleanup EXIT

# fail <message>: the last screenshot is kept as /tmp/<script>_failed.png.
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/shot.png" ] && cp "$work/shot.png" "/tmp/$(basename "$0" .sh)_${case_name:-}_failed.png"
  exit 1
}

# start_display <server> <arguments...>: starts an X server and sets DISPLAY.
# -noreset: by default the server resets whenever its last client leaves (a
# screenshot, xdotool), and refuses connections while it does so; a program
# started at that moment would find no display.
start_display() {
  local server=$1; shift
  : > "$work/display"
  "$server" -displayfd 9 -nolisten tcp -noreset "$@" 9>"$work/display" 2>"$work/xserver.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "$server did not start: $(tail -5 "$work/xserver.log")"
  export DISPLAY=":$(head -n1 "$work/display")"
  # Up and taking clients.
  display_up() { xdotool getdisplaygeometry >/dev/null 2>&1; }
  wait_for 10 display_up || fail "$server on $DISPLAY takes no clients: $(tail -5 "$work/xserver.log")"
}

# private_home: HOME, TMPDIR and the XDG folders of this test's own, below
# $work, so that nothing of the user's (settings, caches, remembered
# pictures) takes part and nothing is left behind.
private_home() {
  export TMPDIR=$work/tmp HOME=$work/home XDG_CONFIG_HOME=$work/home/.config \
    XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache
  mkdir -p "$TMPDIR" "$HOME"
}

# start_test_server <script> [arguments...]: one of the loopback test
# servers. It serves while its input (descriptor 7 here) stays open and
# prints its port first; sets $port and $server_pid.
start_test_server() {
  mkfifo "$work/server-in"
  python3 "$@" < "$work/server-in" > "$work/port" &
  server_pid=$!
  pids+=($server_pid)
  exec 7>"$work/server-in"
  wait_for 10 test -s "$work/port" || fail "the test server did not start"
  port=$(head -n1 "$work/port" | grep -o '[0-9]*')
}

# start_wine_display <width>x<height>x<depth>: a virtual display and, started
# inside it, a Wine prefix of this script's own; both go at the end.
start_wine_display() {
  source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-env.sh"
  E2E_CLEANUP=wine_stop
  start_display Xvfb -screen 0 "$1"
  wine_start
  trap e2e_cleanup EXIT  # wine_start set a trap of its own
}

# shot: a screenshot of the whole screen into $work/shot.png.
shot() { import -window root "$work/shot.png"; }
# pixel <x> <y>: the colour of a screenshot pixel as #RRGGBB.
pixel() { convert "$work/shot.png" -crop "1x1+$1+$2" -depth 8 txt:- | tail -n1 | grep -o '#[0-9A-F]\{6\}' | head -n1; }
# share <x> <y> <w> <h> <fx condition>: the share of the area's pixels meeting it.
share() { convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage -fx "($5)?1:0" -format '%[fx:mean]' info:; }
# near <#RRGGBB> <#RRGGBB>: each channel within 24.
near() {
  local a=$1 b=$2 i
  for i in 1 3 5; do
    local d=$(( 16#${a:$i:2} - 16#${b:$i:2} ))
    [ "${d#-}" -le 24 ] || return 1
  done
}
# pixel_near <x> <y> <#RRGGBB>: a fresh screenshot, and that pixel near the colour.
pixel_near() { shot && near "$(pixel "$1" "$2")" "$3"; }
# wait_for <seconds> <command...>: until the command succeeds; false on time-out.
wait_for() {
  local end=$((SECONDS + $1)); shift
  # Counted in seconds of the clock, not in tries: on a busy machine one try
  # of a slow command can take seconds.
  while :; do
    "$@" && return 0
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}
# ended <pid>: the process is gone.
ended() { ! kill -0 "$1" 2>/dev/null; }

# make_pictures: three plain 320 x 240 pictures, red, green and blue, in $work/items.
make_pictures() {
  mkdir -p "$work/items"
  convert -size 320x240 xc:'#E02020' "$work/items/red.png"
  convert -size 320x240 xc:'#20C020' "$work/items/green.png"
  convert -size 320x240 xc:'#2020E0' "$work/items/blue.png"
}
# write_test_data <extra [Set] lines>: $work/Test.002 showing those pictures in
# order, at original size, 30 seconds each, with one quick transition style.
write_test_data() {
  printf '[Set]\r\nImageInterval=30\r\nImageSequence=0\r\nEffectSpeed2=1\r\nImageSize=1\r\nuseeffects=59,\r\n%s' "$1" \
    > "$work/Test.002"
  printf '[Pictures]\r\nred.png=1\r\ngreen.png=1\r\nblue.png=1\r\n' >> "$work/Test.002"
}
