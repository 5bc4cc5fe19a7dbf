#!/usr/bin/env bash
# Builds everything (preset "linux"), makes a small demo saver from pictures
# drawn here with ImageMagick, and shows with `saverkit inspect` what the
# engine finds in it. Output: build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset linux >/dev/null
cmake --build --preset linux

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
"$bin/tools/saverkit/saverkit" build --engine "$bin/src/app/imagesaver" --data "$demo/Demo.002" \
  --raw "${raw[@]}" --zip "$demo/items/readme.txt" -o "$demo/Demo.scr"

"$bin/tools/saverkit/saverkit" inspect "$demo/Demo.scr"

cat <<'NOTE'

The demo saver is build/demo/Demo.scr: the engine with five pictures, a
readme and its data file appended. Above is what the engine itself reads
from it (package, settings, media lists).
The show itself is not built yet: playing the saver full-screen comes with
the show windows; until then this demo ends with the inspection above.
NOTE
