#!/usr/bin/env bash
# Builds everything (preset "linux"), makes a small demo saver from pictures
# drawn here with ImageMagick, and plays it on the current display.
#   scripts/demo.sh            full-screen show (Esc ends it)
#   scripts/demo.sh --window   the same saver as a preview in a small window
#   scripts/demo.sh --no-play  only build the saver
#   --settings (with any of them) also prints everything the saver carries:
#   its items, every setting and its media lists (saverkit inspect)
# Output: build/demo/ (Demo.scr is the finished saver).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=show
settings=no
for arg in "$@"; do
  case "$arg" in
    --window) mode=window ;;
    --no-play) mode=none ;;
    --settings) settings=yes ;;
    *) echo "usage: scripts/demo.sh [--window|--no-play] [--settings]" >&2; exit 2 ;;
  esac
done

# The build's own output only when it fails.
echo "Building the engine and saverkit (build/linux) ..."
mkdir -p build
log=build/demo-build.log
# Without the test packages (scripts/install-deps.sh installs only what the
# demo needs), the folder is configured without tests and benchmarks;
# scripts/test.sh turns them on.
options=()
if [ ! -e build/linux/CMakeCache.txt ] &&
   ! { [ -e /usr/include/gtest/gtest.h ] && [ -e /usr/include/benchmark/benchmark.h ]; }; then
  options=(-DIMAGESAVER_TESTS=OFF -DIMAGESAVER_BENCH=OFF)
fi
if ! { cmake --preset linux "${options[@]}" && cmake --build --preset linux --target imagesaver saverkit; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "The build failed; the output above is also in $log." >&2
  exit 1
fi

bin=build/linux
demo=build/demo
rm -rf "$demo"
mkdir -p "$demo/items"

# Five pictures: colour gradients with a few shapes, and one name with "=".
colors=("#1e3c72:#2a5298" "#ff512f:#f09819" "#11998e:#38ef7d" "#8e2de2:#4a00e0" "#f7971e:#ffd200")
names=("dawn.jpg" "sunset.jpg" "meadow.jpg" "night.jpg" "sun=rise.jpg")
for i in "${!names[@]}"; do
  IFS=: read -r from to <<<"${colors[$i]}"
  convert -size 800x600 "gradient:${from}-${to}" \
    -fill "rgba(255,255,255,0.35)" -draw "circle $((150 + i * 120)),300 $((150 + i * 120)),$((200 + i * 20))" \
    -fill "rgba(0,0,0,0.25)" -draw "rectangle 0,520 800,600" \
    -quality 85 "$demo/items/${names[$i]}"
done
printf 'Demo saver made by scripts/demo.sh\r\n' > "$demo/items/readme.txt"

{
  printf '[Set]\r\nScrName=Demo Saver\r\nImageInterval=4\r\nImageSequence=0\r\nEffectSpeed2=3\r\n'
  printf 'useeffects=1,2,5,6,59,58,70,128,130,\r\n'
  printf '[Caption]\r\nPosition=1\r\nFontName=DejaVu Sans\r\nFontSize=14\r\n'
  printf '[Pictures]\r\n'
  for n in "${names[@]}"; do printf '%s=1\r\n' "${n//=/**}"; done
  printf '[feeds]\r\nExample News=http://example.invalid/rss.xml\r\n[usefeed]\r\nExample News=0\r\n'
} > "$demo/Demo.002"

raw=()
for n in "${names[@]}"; do raw+=("$demo/items/$n"); done
"$bin/tools/saverkit/saverkit" build --strict --engine "$bin/src/app/imagesaver" --data "$demo/Demo.002" \
  --raw "${raw[@]}" --zip "$demo/items/readme.txt" -o "$demo/Demo.scr" >/dev/null

chmod +x "$demo/Demo.scr"
echo "Made $demo/Demo.scr: ${#names[@]} pictures and a readme, data file $demo/Demo.002."
if [ "$settings" = yes ]; then
  "$bin/tools/saverkit/saverkit" inspect "$demo/Demo.scr"
else
  echo "(scripts/demo.sh --settings also lists everything it carries and every setting.)"
fi

if [ "$mode" = none ]; then
  echo "The demo saver is $demo/Demo.scr; play it with: $demo/Demo.scr /s"
  exit 0
fi
if [ -z "${DISPLAY:-}" ]; then
  cat <<NOTE

The demo saver is $demo/Demo.scr, but there is no display to play it on
(DISPLAY is not set). On a desktop, run this script from a terminal of the
desktop session. Without one, play it on a virtual display and take a
screenshot, for instance:

  xvfb-run -a -s "-screen 0 1280x720x24" sh -c \\
    '$demo/Demo.scr /s & sleep 4; import -window root demo.png; xdotool key Escape; wait'
NOTE
  exit 0
fi
if [ "$mode" = window ]; then
  echo "Playing the demo in a window; close the window to end it."
  exec "$demo/Demo.scr" /p 0
fi
echo "Playing the demo full-screen; press Esc to end it (the other keys: F1 status line,"
echo "Page Up/Down previous/next, Home/End first/last, Pause, Insert shuffle, +/- zoom)."
exec "$demo/Demo.scr" /s
