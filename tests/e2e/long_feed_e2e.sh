#!/usr/bin/env bash
# End to end: feeds that once froze the show, from a loopback test server.
# 1. A feed of 400,000 items: the pictures keep changing while the list
#    steps through its items and turns its page; Esc ends the show at once,
#    and a second run ends at once on SIGTERM in the middle of a page turn;
#    the working folder is left empty each time.
# 2. An article whose description is HTML that is not well-formed XML
#    (<br>, an unclosed <img>, &nbsp;, &mdash;) shows as the article: light
#    text on the page's dark grey, no pink error box.
# Usage: long_feed_e2e.sh <imagesaver> <saverkit> <feed server script>
set -euo pipefail
engine=$1 saverkit=$2 server=$3

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

private_home
start_display Xvfb -screen 0 800x600x24

start_test_server "$server" --lifetime 170

make_pictures
# build <name> <feed path> <[Set] lines>: a saver of the three pictures, 2 s each.
build() {
  printf '[Set]\r\nImageInterval=2\r\nImageSequence=0\r\nEffectSpeed2=1\r\nImageSize=1\r\nuseeffects=59,\r\n%s' "$3" \
    > "$work/$1.002"
  printf '[Pictures]\r\nred.png=1\r\ngreen.png=1\r\nblue.png=1\r\n' >> "$work/$1.002"
  printf '[feeds]\r\nLoopback=http://127.0.0.1:%s%s\r\n' "$port" "$2" >> "$work/$1.002"
  "$saverkit" build --engine "$engine" --data "$work/$1.002" \
    --raw "$work/items/red.png" "$work/items/green.png" "$work/items/blue.png" -o "$work/$1.scr" \
    >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "saverkit build $1"; }
  chmod +x "$work/$1.scr"
}
working_folder_empty() {
  local left
  left=$(find "$TMPDIR" -path '*/Sevrin/*' -type f | wc -l)
  [ "$left" -eq 0 ] || fail "files left in the working folder: $(find "$TMPDIR" -path '*/Sevrin/*' -type f)"
}
# The centre of the screen, where the pictures show at their own size.
centre() { shot && pixel 500 400; }
# ms_since <start in ms>
now_ms() { date +%s%3N; }

build Long /long $'UseFeed=1\r\nBlogInterval=1\r\nBlogListShow=1\r\nBlogListBlendValue=200\r\nBlogShow=1\r\n'
for how in Esc TERM; do
  "$work/Long.scr" /s 2>"$work/engine.log" & show=$!
  pids+=($show)
  wait_for 20 pixel_near 500 400 '#E02020' || fail "$how: the show did not start: $(tail -5 "$work/engine.log")"
  # The feed's header: light text in the list's corner once the feed is read.
  header() { shot && awk -v v="$(share 12 12 300 40 'r>0.4 && g>0.4 && b>0.4')" 'BEGIN { exit !(v > 0.01) }'; }
  wait_for 30 header || fail "$how: the long feed's list never showed"
  loaded=$SECONDS
  # The pictures keep changing: green, then blue, while the items step.
  wait_for 15 pixel_near 500 400 '#20C020' || fail "$how: the show froze on $(centre)"
  wait_for 15 pixel_near 500 400 '#2020E0' || fail "$how: the show froze on $(centre)"
  # Ten items a second apart: by now the list turns its first page (a wait
  # of seven seconds); the end comes in the middle of it.
  while [ $((SECONDS - loaded)) -lt 12 ]; do sleep 0.2; done
  ended $show && fail "$how: the show ended by itself"
  start=$(now_ms)
  if [ $how = Esc ]; then xdotool key Escape; else kill -TERM $show; fi
  wait_for 10 ended $show || fail "$how did not end the show"
  took=$(( $(now_ms) - start ))
  echo "$how ended the show of a 400,000-item feed after $took ms"
  # A second on a quiet machine; the bound leaves room for a busy one.
  [ $took -le 2500 ] || fail "$how took $took ms to end the show"
  set +e; wait $show; rc=$?; set -e
  [ $rc -eq 0 ] || fail "$how: the show ended with $rc"
  working_folder_empty
done

build Article /not-xml-article $'UseFeed=1\r\nBlogInterval=600\r\nBlogListShow=1\r\nBlogListBlendValue=255\r\nBlogShow=1\r\nBlogBlendValue=255\r\n'
"$work/Article.scr" /s 2>"$work/engine.log" & show=$!
pids+=($show)
wait_for 20 pixel_near 500 400 '#E02020' || fail "article: the show did not start"
# The article lies right of the list (x from 441 on): the page's grey
# #1B1B1B with white text in it.
article() {
  shot && awk -v v="$(share 441 0 359 600 'abs(r-0.106)<0.02 && abs(g-0.106)<0.02 && abs(b-0.106)<0.02')" \
    'BEGIN { exit !(v > 0.01) }'
}
wait_for 30 article || fail "no article showed"
sleep 1.5
shot
cp "$work/shot.png" /tmp/long_feed_e2e_article.png
pink=$(share 441 0 359 600 'r>0.75 && r>g+0.06 && r>b+0.06 && g>0.6')
awk -v v="$pink" 'BEGIN { exit !(v < 0.0005) }' || fail "the article shows an error box (pink share $pink)"
white=$(share 441 0 359 600 'r>0.9 && g>0.9 && b>0.9')
awk -v v="$white" 'BEGIN { exit !(v > 0.0005) }' || fail "the article shows no text (white share $white)"
kill -TERM $show
wait_for 10 ended $show || fail "SIGTERM did not end the article show"
working_folder_empty
echo "long feed and article end to end: ok"
