#!/usr/bin/env bash
# End-to-end checks of the background music, heard for real: a PulseAudio
# sound server of the test's own with a null sink, whose monitor is recorded
# while a packaged saver plays its show under Xvfb. The songs are tones of
# 440, 660 and 880 Hz (2 s each); tones.py tells from the recording what
# sounded when.
# Usage: music_e2e.sh order|loop|esc|wav <imagesaver> <saverkit>
#   order  three MP3 songs in list order through our decoder library
#          (MediaPlayerMp3=0): 440, 660, 880, then silence
#   loop   the same with LoopMusic=1: 440, 660, 880, 440, ...
#   esc    Esc ends the show and the music falls silent at once
#   wav    a WAV song plays through the file player (GStreamer), and MP3
#          songs with MediaPlayerMp3=1 too; neither goes through our library
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
case_name=$1 engine=$2 saverkit=$3

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

export TMPDIR=$work/tmp HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$TMPDIR" "$HOME"

# The sound server: no configuration of the machine's, only a null sink
# and the socket the engine and the recorder talk to.
start_sound_server() {
  export PULSE_RUNTIME_PATH=$work/pulse PULSE_STATE_PATH=$work/pulse PULSE_CONFIG_PATH=$work/pulse
  mkdir -p "$work/pulse"
  export PULSE_SERVER=unix:$work/pulse/native
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no --system=no \
    --load="module-null-sink sink_name=rec rate=44100" \
    --load="module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
    --load="module-always-sink" >"$work/pulse.log" 2>&1 &
  pids+=($!)
  wait_for 10 pactl info >/dev/null 2>&1 || { cat "$work/pulse.log" >&2; fail "the sound server did not start"; }
  pactl set-default-sink rec
}
# record <seconds>: records the null sink's monitor into $work/rec.wav.
start_recording() {
  parec -d rec.monitor --rate=44100 --channels=1 --format=s16le --file-format=wav "$work/rec.wav" &
  recorder=$!
  pids+=($recorder)
  sleep 0.3
}
stop_recording() {
  kill -INT "$recorder" 2>/dev/null || true
  wait "$recorder" 2>/dev/null || true
  python3 "$here/tones.py" "$work/rec.wav" > "$work/heard"
  echo "--- heard ($case_name):"; cat "$work/heard"
}
# heard_tones: the tones heard, in order, on one line.
heard_tones() { awk '$3 != "silence" {print $3}' "$work/heard" | tr '\n' ' ' | sed 's/ $//'; }

make_songs() {
  mkdir -p "$work/items"
  for f in 440 660 880; do
    sox -n -r 44100 -c 2 -b 16 "$work/items/t$f.wav" synth 2 sine $f vol 0.5
    lame --quiet -b 128 "$work/items/t$f.wav" "$work/items/t$f.mp3"
  done
  # A longer song for Esc to cut short.
  sox -n -r 44100 -c 2 -b 16 "$work/items/long440.wav" synth 30 sine 440 vol 0.5
  lame --quiet -b 128 "$work/items/long440.wav" "$work/items/long440.mp3"
}
# make_saver <[Set] lines> <song files...>
make_saver() {
  local set=$1; shift
  make_pictures
  write_test_data "PlayMusic=1"$'\r\n'"$set"
  printf '[Music]\r\n' >> "$work/Test.002"
  local items=()
  for s in "$@"; do printf '%s=1\r\n' "$(basename "$s")" >> "$work/Test.002"; items+=("$s"); done
  "$saverkit" build --engine "$engine" --data "$work/Test.002" \
    --raw "$work/items/red.png" "$work/items/green.png" "$work/items/blue.png" "${items[@]}" \
    -o "$work/Test.scr" > "$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "saverkit build"; }
  chmod +x "$work/Test.scr"
}
# The sound server's streams while the show plays: which client plays.
playing() { pactl list short sink-inputs 2>/dev/null | grep -q .; }
# audible: half a second of the null sink's monitor is not silent.
audible() {
  timeout 0.5 parec -d rec.monitor --latency-msec=50 --rate=44100 --channels=1 --format=s16le --raw \
    > "$work/probe.raw" 2>/dev/null || true
  python3 - "$work/probe.raw" <<'PY'
import array, sys
data = open(sys.argv[1], "rb").read()
samples = array.array("h", data[: len(data) // 2 * 2])
sys.exit(0 if samples and max(abs(x) for x in samples) > 1000 else 1)
PY
}
streams() { pactl list sink-inputs | grep -E 'media.name|application.name' | tr -s ' \t' ' ' || true; }

start_display Xvfb -screen 0 640x480x24
start_sound_server
make_songs

case $case_name in
order|loop)
  loop=0; [ "$case_name" = loop ] && loop=1
  make_saver $'MediaPlayerMp3=0\r\nLoopMusic='"$loop"$'\r\nRandomMusic=0\r\n' \
    "$work/items/t440.mp3" "$work/items/t660.mp3" "$work/items/t880.mp3"
  grep -q 'MPEGDLL.DLL' <("$saverkit" inspect "$work/Test.scr" 2>&1) || fail "the saver carries no decoder library"
  start_recording
  "$work/Test.scr" /s & show=$!
  pids+=($show)
  wait_for 5 playing || fail "nothing plays"
  streams > "$work/streams"
  grep -q 'media.name = "background music"' "$work/streams" || { cat "$work/streams"; fail "our decoder library is not playing"; }
  # Each song is 2 s; between two the end is noticed on the player's 1 s
  # timer after the sound server has played out its buffer.
  if [ $loop = 1 ]; then sleep 17; else sleep 19; fi
  kill -0 $show 2>/dev/null || fail "the show ended by itself"
  stop_recording
  xdotool key Escape
  wait_for 10 ended $show || fail "the show did not end on Esc"
  tones=$(heard_tones)
  if [ $loop = 1 ]; then
    [[ "$tones" == "440 660 880 440"* ]] || fail "heard '$tones', expected 440 660 880 440 ..."
  else
    [ "$tones" = "440 660 880" ] || fail "heard '$tones', expected 440 660 880"
    # and then silence for good: the last stretch is silence of seconds
    last=$(tail -n1 "$work/heard")
    [ "$(echo "$last" | awk '{print $3}')" = silence ] || fail "no silence after the last song"
    awk -v l="$last" 'BEGIN{split(l,a," "); exit !(a[2]-a[1] >= 2)}' || fail "the silence after the list is short: $last"
  fi
  # Each song lasts its 2 s (within a tenth of a second per window edge);
  # the song the recording ends in is cut short by its end.
  awk 'NR > 1 && prev != "silence" && (pe-pb < 1.7 || pe-pb > 2.3) {bad=1}
       {pb=$1; pe=$2; prev=$3} END{exit bad}' "$work/heard" \
    || fail "a song did not last 2 s"
  ;;
esc)
  make_saver $'MediaPlayerMp3=0\r\nLoopMusic=1\r\n' "$work/items/long440.mp3" "$work/items/t660.mp3"
  start_recording
  "$work/Test.scr" /s & show=$!
  pids+=($show)
  # Esc a second into the first song (30 s long), counted from its first
  # sound: a loaded machine or a sanitizer build may take a while from the
  # stream's start to the first sound.
  wait_for 10 playing || fail "nothing plays"
  wait_for 20 audible || fail "nothing sounds"
  tplay=$(date +%s.%N)
  sleep 1
  tesc=$(date +%s.%N)
  xdotool key Escape
  wait_for 10 ended $show || fail "the show did not end on Esc"
  tend=$(date +%s.%N)
  # Heard live: the sink is silent right after the show has gone.
  silent() { ! audible; }
  wait_for 2 silent || fail "the song still sounds after the show ended"
  sleep 2
  stop_recording
  # One stretch of the first tone (30 s long), cut short: silent by the
  # time the show has ended, then silence to the end of the recording, no
  # second song. The allowance: the probe that heard the start (0.5 s) and
  # the null sink, which renders into its monitor seconds ahead of the clock
  # when the machine is busy.
  [ "$(heard_tones)" = 440 ] || fail "heard '$(heard_tones)', expected only the first song, cut short"
  played=$(awk '$3 == 440 {print $2 - $1}' "$work/heard")
  limit=$(awk -v a="$tplay" -v b="$tend" 'BEGIN{print b - a + 4}')
  awk -v p="$played" -v l="$limit" 'BEGIN{exit !(p >= 0.3 && p <= l && p < 10)}' \
    || fail "the song sounded $played s; the show had ended $limit s (with the allowance) after it began"
  [ "$(tail -n1 "$work/heard" | awk '{print $3}')" = silence ] || fail "no silence after Esc"
  ;;
wav)
  make_saver $'MediaPlayerMp3=1\r\nLoopMusic=0\r\n' "$work/items/t660.wav" "$work/items/t880.mp3"
  "$saverkit" inspect "$work/Test.scr" > "$work/inspect" 2>&1 || true
  start_recording
  "$work/Test.scr" /s & show=$!
  pids+=($show)
  # GStreamer builds its plugin registry in the fresh home folder first.
  wait_for 30 playing || fail "nothing plays"
  streams > "$work/streams"
  if grep -q 'media.name = "background music"' "$work/streams"; then cat "$work/streams"; fail "the WAV song went through our decoder library"; fi
  grep -q 'media.name' "$work/streams" || fail "nothing plays"
  sleep 7
  stop_recording
  xdotool key Escape
  wait_for 10 ended $show || fail "the show did not end on Esc"
  tones=$(heard_tones)
  [ "$tones" = "660 880" ] || fail "heard '$tones', expected 660 880"
  ;;
nolibrary)
  # The media framework cannot be loaded (a file of that name on the
  # loader's path that is no library): the WAV player is absent, the show
  # goes on without a crash and ends on Esc as usual.
  make_saver $'LoopMusic=0\r\n' "$work/items/t660.wav"
  mkdir -p "$work/broken"
  echo "not a library" > "$work/broken/libgstreamer-1.0.so.0"
  LD_LIBRARY_PATH=$work/broken "$work/Test.scr" /s 2> "$work/show.err" & show=$!
  pids+=($show)
  wait_for 10 grep -q 'libgstreamer-1.0.so.0' "$work/show.err" || fail "the show never asked for the media framework: $(cat "$work/show.err")"
  sleep 2
  kill -0 $show 2>/dev/null || fail "the show ended without the media framework: $(cat "$work/show.err")"
  xdotool key Escape
  set +e
  wait_for 10 ended $show
  wait $show; rc=$?
  set -e
  [ $rc -eq 0 ] || fail "the show ended with $rc: $(cat "$work/show.err")"
  ;;
*) fail "unknown case $case_name" ;;
esac
echo "PASS music $case_name"
