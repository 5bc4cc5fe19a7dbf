#!/usr/bin/env bash
# End to end: a saver with two feeds of a loopback test server shows the
# feed list over its pictures, blended at its alpha; Space pauses the news
# with the pause text in the status line and keeps the show; Down moves the
# highlight; Enter ends the show and the working folder is left empty.
# A second saver carries a list template: its page, filled in, is what the
# list shows, blended the same way.
# Usage: feeds_e2e.sh <imagesaver> <saverkit> <feed server script>
set -euo pipefail
engine=$1 saverkit=$2 server=$3

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

private_home
# The desktop's handler of web links, for this test: it records what it is given.
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' "$work/opened" > "$work/recorder.sh"
chmod +x "$work/recorder.sh"
printf '[Desktop Entry]\nType=Application\nName=Link recorder\nExec=%s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n' \
  "$work/recorder.sh" > "$XDG_DATA_HOME/applications/link-recorder.desktop"
printf '[Default Applications]\nx-scheme-handler/http=link-recorder.desktop\nx-scheme-handler/https=link-recorder.desktop\n' \
  > "$XDG_CONFIG_HOME/mimeapps.list"
start_display Xvfb -screen 0 800x600x24

# The server runs until its standard input closes (or its lifetime ends).
start_test_server "$server" --lifetime 120

make_pictures
write_test_data $'UseFeed=1\r\nBlogInterval=600\r\nBlogListShow=1\r\nBlogListBlendValue=200\r\nBlogShow=1\r\n'
printf '[feeds]\r\nLoopback=http://127.0.0.1:%s/rss2.xml\r\nAtom=http://127.0.0.1:%s/atom.xml\r\n' "$port" "$port" \
  >> "$work/Test.002"
"$saverkit" build --engine "$engine" --data "$work/Test.002" \
  --raw "$work/items/red.png" "$work/items/green.png" "$work/items/blue.png" -o "$work/News.scr" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "saverkit build"; }
chmod +x "$work/News.scr"

# The red picture in the middle, at its own size (240..560 x 180..420).
"$work/News.scr" /s 2>"$work/engine.log" & show=$!
pids+=($show)
wait_for 15 pixel_near 500 400 '#E02020' \
  || fail "the show did not start (centre $(pixel 500 400)): $(tail -5 "$work/engine.log"; tail -5 "$work/xserver.log")"
# The list fades in over the top-left corner: where it covers the picture,
# its black shows the picture through at 255 - 200.
list_over_picture() { shot && near "$(pixel 440 290)" '#300707'; }
wait_for 15 list_over_picture || fail "no list blended over the picture (at 440,290: $(pixel 440 290))"
cp "$work/shot.png" /tmp/feeds_e2e_list.png
# Beside the list the picture is unchanged. The first article lies at a
# random place right of the list and may cover one of these two points,
# never both.
near "$(pixel 520 350)" '#E02020' || near "$(pixel 300 400)" '#E02020' ||
  fail "the picture beside the list changed: $(pixel 520 350), $(pixel 300 400)"
# The feed's name in the header: light pixels.
light=$(share 12 12 300 40 'r>0.4 && g>0.4 && b>0.4')
awk -v v="$light" 'BEGIN { exit !(v > 0.01) }' || fail "no header text in the list ($light)"

# The status strip along the bottom: aqua text only while paused.
status_text() { shot && awk -v v="$(share 0 579 800 21 'r<0.3 && g>0.7 && b>0.7')" 'BEGIN { exit !(v > 0.02) }'; }
status_text && fail "a status line shows before the pause"
convert "$work/shot.png" -crop 400x160+12+60 +repage "$work/rows-before.png"
xdotool key space
wait_for 5 status_text || fail "Space showed no pause text"
cp "$work/shot.png" /tmp/feeds_e2e_paused.png
ended $show && fail "Space ended the show"
xdotool key Down
moved() {
  shot
  convert "$work/shot.png" -crop 400x160+12+60 +repage "$work/rows-after.png"
  [ "$(compare -metric AE "$work/rows-before.png" "$work/rows-after.png" null: 2>&1 || true)" != 0 ]
}
wait_for 5 moved || fail "Down did not move the highlight"
cp "$work/shot.png" /tmp/feeds_e2e_down.png
xdotool key space
no_status_text() { ! status_text; }
wait_for 5 no_status_text || fail "the pause text stayed after the second Space"
ended $show && fail "the show ended on a feed key"

xdotool key Return
wait_for 10 ended $show || fail "Enter did not end the show"
# The current item's link went to the desktop's handler.
wait_for 10 test -s "$work/opened" || fail "Enter opened no link"
grep -q '^http://127\.0\.0\.1/' "$work/opened" || fail "Enter opened '$(cat "$work/opened")'"
set +e; wait $show; rc=$?; set -e
[ $rc -eq 0 ] || fail "the show ended with $rc"
left=$(find "$TMPDIR" -path '*/Sevrin/*' -type f | wc -l)
[ "$left" -eq 0 ] || fail "files left in the working folder: $(find "$TMPDIR" -path '*/Sevrin/*' -type f)"

# The list as the saver's own HTML page (scripts off: its script changes nothing).
mkdir -p "$work/templates"
cat > "$work/templates/rss_list.htm" <<'PAGE'
<html><head><meta charset="utf-8"></head><body style="margin:0;background:#203060;color:#FFFFFF">
<h3>##BlogName##</h3><p>##TimeTag##</p><table>##BlogList##</table>
<script>document.body.style.background = "#00FF00";</script></body></html>
PAGE
write_test_data $'UseFeed=1\r\nRandomFeed=0\r\nBlogInterval=600\r\nBlogListCustomized=1\r\nBlogListBlendValue=200\r\n'
printf '[feeds]\r\nLoopback=http://127.0.0.1:%s/rss2.xml\r\n' "$port" >> "$work/Test.002"
"$saverkit" build --engine "$engine" --data "$work/Test.002" \
  --raw "$work/items/red.png" "$work/items/green.png" "$work/items/blue.png" --zip "$work/templates/rss_list.htm" \
  -o "$work/Page.scr" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "saverkit build with a list template"; }
chmod +x "$work/Page.scr"
"$work/Page.scr" /s & show=$!
pids+=($show)
# #203060 at 200 of 255 over black, and over the red picture.
page_blended() { shot && near "$(pixel 100 250)" '#19254B' && near "$(pixel 400 250)" '#4B2C52'; }
wait_for 20 page_blended || fail "no list page blended over the show (at 100,250: $(pixel 100 250); 400,250: $(pixel 400 250))"
cp "$work/shot.png" /tmp/feeds_e2e_page.png
kill -TERM $show
wait_for 10 ended $show || fail "SIGTERM did not end the second show"
left=$(find "$TMPDIR" -path '*/Sevrin/*' -type f | wc -l)
[ "$left" -eq 0 ] || fail "files left in the working folder: $(find "$TMPDIR" -path '*/Sevrin/*' -type f)"
echo "feeds end to end: list blended, pause, highlight, Enter, list page: ok"
