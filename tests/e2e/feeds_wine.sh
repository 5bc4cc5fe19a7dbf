#!/usr/bin/env bash
# End to end under Wine: the Windows build's show with a feed of a loopback
# test server. Wine has no HTML engine here, so the list is drawn in text
# mode and the article as text; the list shows blended over the picture with
# the feed's name in its header, Space puts the pause text in the status
# line, and Esc ends the show with nothing left in the working folder.
# Usage: feeds_wine.sh <imagesaver.scr> <saverkit[.exe]> <feed server script>
set -euo pipefail
engine=$1 saverkit=$2 server=$3
source "$(dirname "$0")/common.sh"
start_wine_display 800x600x24

# The server runs until its standard input closes (or its lifetime ends).
start_test_server "$server" --lifetime 240

make_pictures
write_test_data $'UseFeed=1\r\nBlogInterval=600\r\nBlogListShow=1\r\nBlogListBlendValue=200\r\nBlogShow=1\r\n'
printf '[feeds]\r\nLoopback=http://127.0.0.1:%s/rss2.xml\r\n' "$port" >> "$work/Test.002"
run_tool "$saverkit" build --engine "$engine" --data "$work/Test.002" \
  --raw "$work/items/red.png" "$work/items/green.png" "$work/items/blue.png" -o "$work/News.scr" >/dev/null 2>&1 \
  || fail "saverkit build"

(cd "$work" && exec "$WINE64" ./News.scr /s >/dev/null 2>&1) &
show=$!
pids+=($show)
# The red picture in the middle, at its own size (240..560 x 180..420).
wait_for 60 pixel_near 500 400 '#E02020' || fail "the show did not start (centre $(pixel 500 400))"
# Where the list covers the picture, its black shows the picture through at 255 - 200.
list_over_picture() { shot && near "$(pixel 440 290)" '#300707'; }
wait_for 30 list_over_picture || fail "no list blended over the picture (at 440,290: $(pixel 440 290))"
cp "$work/shot.png" /tmp/feeds_wine_list.png
light=$(share 12 12 300 40 'r>0.4 && g>0.4 && b>0.4')
awk -v v="$light" 'BEGIN { exit !(v > 0.01) }' || fail "no header text in the list ($light)"

status_text() { shot && awk -v v="$(share 0 579 800 21 'r<0.3 && g>0.7 && b>0.7')" 'BEGIN { exit !(v > 0.02) }'; }
xdotool key space
wait_for 10 status_text || fail "Space showed no pause text"
cp "$work/shot.png" /tmp/feeds_wine_paused.png
ended $show && fail "Space ended the show"

xdotool key Escape
wait_for 20 ended $show || fail "Esc did not end the show"
left=$(find "$WINEPREFIX" -path '*/Sevrin/*' -type f | wc -l)
[ "$left" -eq 0 ] || fail "files left in the working folder: $(find "$WINEPREFIX" -path '*/Sevrin/*' -type f)"
echo "PASS feeds under Wine"
