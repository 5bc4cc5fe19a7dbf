#!/usr/bin/env bash
# End to end: a feed that keeps failing at the body limit leaves the
# engine's memory where it was. The saver has two feeds from a loopback
# server: a good one of one item, and one that fails small for its first
# eight requests and from then on never ends (the client cuts it at the
# body limit). One item shown a second, the good feed's end loads the
# failing one, whose failure keeps the good feed's item, whose end loads the
# good one again: the failing feed is fetched every couple of seconds, as
# on a user's screen. The engine's resident memory after a dozen cut-off
# bodies may stand at most one and a half body limits above what it was
# while the feed failed small (a body on its way may be caught at a look;
# what a kept body costs is three limits and more); the show keeps running
# and Esc ends it.
# Usage: feed_memory_e2e.sh <imagesaver> <saverkit> <feed server script>
set -euo pipefail
engine=$1 saverkit=$2 server=$3

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

private_home
start_display Xvfb -screen 0 800x600x24

small=8          # small failures before the feed never ends
limit_kb=16384   # the HTTP client's body limit
bad=/endless-after/$small
: > "$work/requests"
start_test_server "$server" --lifetime 170 --log "$work/requests"

make_pictures
printf '[Set]\r\nImageInterval=2\r\nImageSequence=0\r\nEffectSpeed2=1\r\nImageSize=1\r\nuseeffects=59,\r\n' > "$work/Mem.002"
printf 'UseFeed=1\r\nBlogInterval=1\r\nBlogListShow=1\r\nBlogListBlendValue=200\r\nBlogShow=0\r\n' >> "$work/Mem.002"
printf '[Pictures]\r\nred.png=1\r\ngreen.png=1\r\nblue.png=1\r\n' >> "$work/Mem.002"
printf '[feeds]\r\nGood=http://127.0.0.1:%s/atom.xml\r\nFailing=http://127.0.0.1:%s%s\r\n' "$port" "$port" "$bad" >> "$work/Mem.002"
"$saverkit" build --engine "$engine" --data "$work/Mem.002" \
  --raw "$work/items/red.png" "$work/items/green.png" "$work/items/blue.png" -o "$work/Mem.scr" \
  >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "saverkit build"; }
chmod +x "$work/Mem.scr"

"$work/Mem.scr" /s 2>"$work/engine.log" & show=$!
pids+=($show)
wait_for 20 pixel_near 500 400 '#E02020' || fail "the show did not start: $(tail -5 "$work/engine.log")"

# done_fetches <n>: the failing feed's n-th download is over, that is the
# good feed was asked for after it.
done_fetches() {
  awk -v bad="$bad" -v n="$1" '$0 == bad { seen++ } seen >= n && $0 == "/atom.xml" { found = 1 } END { exit !found }' \
    "$work/requests"
}
# Anonymous memory only: the libraries' own pages (the browser's, loaded
# when the list first shows) are no part of what a download keeps.
rss_kb() { awk '/^RssAnon:/ { print $2 }' "/proc/$show/status"; }
# rss_after <least|most> <first n> <count>: the least (or the most)
# resident size seen right after each of the failing feed's downloads
# n .. n+count-1. After cut-off bodies the least is taken, so that a picture
# change or a body under way at one look does not count; while the feed
# fails small the most, so that a show still settling (the list window
# coming up on a slow machine) does not make the mark too low.
rss_after() {
  local n pick=
  for ((n = $2; n < $2 + $3; n++)); do
    wait_for 60 done_fetches $n || fail "the failing feed was not fetched $n times: $(sort "$work/requests" | uniq -c)"
    ended $show && fail "the show ended: $(tail -5 "$work/engine.log")"
    local kb; kb=$(rss_kb)
    if [ -z "$pick" ] || { [ "$1" = least ] && [ "$kb" -lt "$pick" ]; } || { [ "$1" = most ] && [ "$kb" -gt "$pick" ]; }; then
      pick=$kb
    fi
  done
  echo "$pick"
}

before=$(rss_after most $((small - 2)) 3)
early=$(rss_after least $((small + 2)) 3)
late=$(rss_after least $((small + 10)) 3)
peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$show/status")
echo "resident: $before kB failing small, $early kB after 4 cut-off bodies, $late kB after 12;" \
  "peak $peak kB; body limit $limit_kb kB"
for at in early late; do
  grown=$(( ${!at} - before ))
  [ $grown -le $(( limit_kb * 3 / 2 )) ] ||
    fail "the failing feed raised the engine by $grown kB ($at), more than one and a half bodies"
done

xdotool key Escape
wait_for 10 ended $show || fail "Esc did not end the show"
set +e; wait $show; rc=$?; set -e
[ $rc -eq 0 ] || fail "the show ended with $rc: $(tail -5 "$work/engine.log")"
echo "feed memory end to end: ok"
