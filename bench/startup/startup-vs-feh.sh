#!/usr/bin/env bash
# Start-up of a show beside the image viewer feh, in one run on one display:
# launch to first picture (from starting the program to the picture's
# colour at the screen's centre, polled the same way for both), resident
# memory and the number of shared libraries mapped once the picture is up.
# The show is a folder saver of the one picture, without news, music or
# web pictures. Goals: launch at most 1.5 x feh's, memory at most 2.5 x
# feh's, at most 90 shared libraries.
# Usage: bench/startup/startup-vs-feh.sh [build folder] [rounds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/linux}
rounds=${2:-5}
engine=$build/src/app/imagesaver
saverkit=$build/tools/saverkit/saverkit
command -v feh >/dev/null || { echo "needs feh (scripts/install-deps.sh --bench)"; exit 2; }
[ -x "$engine" ] && [ -x "$saverkit" ] || { echo "build the engine and saverkit first ($build)"; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/imagesaver-startup.XXXXXX")
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
export HOME=$work/home TMPDIR=$work/tmp XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME" "$TMPDIR" "$work/photos"

# A display of our own.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
read -r -t 10 number <&"$fd" || { echo "no display"; exit 1; }
export DISPLAY=:$number

# A 2-megapixel photo-like JPEG, an even colour at the centre.
convert -size 1732x1155 gradient:'#c02020'-'#e04040' -quality 90 "$work/photos/photo.jpg"
"$saverkit" folder "$work/photos" --name Photo --interval 60 --effects none --size-mode original \
  --engine "$engine" -o "$work/Photo.scr" >/dev/null
chmod +x "$work/Photo.scr"

now() { date +%s.%N; }
red_at_centre() {
  local c
  c=$(import -window root -crop 1x1+960+540 -depth 8 txt:- 2>/dev/null | tail -n1 | grep -o '#[0-9A-F]\{6\}' || true)
  [ -n "$c" ] && [ $((16#${c:1:2})) -gt 150 ] && [ $((16#${c:3:2})) -lt 110 ]
}
# measure <command...>: prints seconds to the picture, resident kB, libraries
measure() {
  local t0 pid t1 kb libs
  t0=$(now)
  "$@" >/dev/null 2>&1 & pid=$!
  pids+=($pid)
  until red_at_centre; do
    kill -0 $pid 2>/dev/null || { echo "ended before the picture: $*" >&2; return 1; }
    if awk "BEGIN{exit !($(now) - $t0 > 20)}"; then echo "no picture after 20 s: $*" >&2; return 1; fi
  done
  t1=$(now)
  sleep 1  # settled
  kb=$(awk '/^VmRSS:/ {print $2}' /proc/$pid/status)
  libs=$(awk '$6 ~ /\.so/ {print $6}' /proc/$pid/maps | sort -u | wc -l)
  kill $pid; wait $pid 2>/dev/null || true
  # the screen back to black before the next start
  until ! red_at_centre; do sleep 0.05; done
  echo "$(awk "BEGIN{print $t1 - $t0}") $kb $libs"
}

printf "%-6s %-26s %-26s\n" round "feh: s, MB, libraries" "show: s, MB, libraries"
best_feh=99 best_show=99 mem_feh=0 mem_show=0 libs_show=0
for r in $(seq 1 "$rounds"); do
  read -r fs fk fl < <(measure feh --fullscreen --hide-pointer --auto-zoom "$work/photos/photo.jpg")
  read -r ss sk sl < <(measure "$work/Photo.scr" /s)
  printf "%-6s %6.3f %6.1f %5d          %6.3f %6.1f %5d\n" "$r" "$fs" "$(awk "BEGIN{print $fk/1024}")" "$fl" \
    "$ss" "$(awk "BEGIN{print $sk/1024}")" "$sl"
  best_feh=$(awk "BEGIN{print ($fs < $best_feh) ? $fs : $best_feh}")
  best_show=$(awk "BEGIN{print ($ss < $best_show) ? $ss : $best_show}")
  mem_feh=$fk mem_show=$sk libs_show=$sl
done
echo
awk "BEGIN{printf \"launch to first picture (best rounds): show %.3f s, feh %.3f s: %.2f x feh's (goal <= 1.5)\n\", $best_show, $best_feh, $best_show / $best_feh}"
awk "BEGIN{printf \"resident memory (last round): show %.1f MB, feh %.1f MB: %.2f x feh's (goal <= 2.5)\n\", $mem_show/1024, $mem_feh/1024, $mem_show / $mem_feh}"
echo "shared libraries the show maps: $libs_show (goal <= 90)"
