#!/usr/bin/env bash
# End to end: a saver whose picture list is a web page.
# Usage: web_pictures_e2e.sh <imagesaver> <saverkit> <picture server script>
#   A loopback test server serves a page with pictures of 19 KB, 20 KB,
#   20 KB + 1 byte and 300 KB (that one twice), a missing one, one that is
#   not a picture and one its script adds. The first show harvests the page
#   and shows only the three pictures above 20 KB (blue, yellow, magenta);
#   the registry remembers them; a second show, with the server gone, starts
#   with them at once. The cache folder holds the pictures and its index
#   only, private to the user; the working folder is empty after each show.
#   A show started with Shift held shows the harvester window at the
#   top-left corner: the page in its browser, its log lines below.
set -euo pipefail
engine=$1 saverkit=$2 server=$3

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

private_home
# Tall enough for the harvester window (697 x 882) to show whole.
start_display Xvfb -screen 0 1024x900x24

# The server runs until its standard input closes (or two minutes pass).
start_test_server "$server"
page="http://127.0.0.1:$port/page.htm"

printf '[Set]\r\nImageInterval=1\r\nImageSequence=0\r\nEffectSpeed2=1\r\nImageSize=1\r\nuseeffects=59,\r\n' > "$work/Web.002"
printf '[Pictures]\r\n%s=1\r\n' "$page" >> "$work/Web.002"
"$saverkit" build --engine "$engine" --data "$work/Web.002" -o "$work/Web.scr" >/dev/null 2>&1 || fail "saverkit build"
chmod +x "$work/Web.scr"

working_folder_files() { find "$TMPDIR" -path '*/Sevrin/*' -type f | wc -l; }
centre_is() { shot && near "$(pixel 512 450)" "$1"; }
# Which of the harvested colours the show has put in the centre so far.
seen=""
watch_centre() {  # watch_centre <seconds>: notes each colour seen, until all three were
  local c
  for _ in $(seq $(($1 * 4))); do
    case "$seen" in *'#0000FF'*'#FFFF00'*|*'#FFFF00'*'#0000FF'*) case "$seen" in *'#FF00FF'*) break ;; esac ;; esac
    shot
    c=$(pixel 512 450)
    for want in '#0000FF' '#FFFF00' '#FF00FF' '#FF0000' '#00FF00'; do
      near "$c" "$want" && case " $seen " in *" $want "*) ;; *) seen="$seen $want" ;; esac
    done
    sleep 0.25
  done
}

# First show: the page is harvested while the show runs.
"$work/Web.scr" /s & show=$!
pids+=($show)
wait_for 20 centre_is '#0000FF' || wait_for 1 centre_is '#FFFF00' || wait_for 1 centre_is '#FF00FF' \
  || fail "no harvested picture appeared (centre $(pixel 512 450))"
cp "$work/shot.png" /tmp/web_pictures_e2e_first_show.png
watch_centre 15
echo "first show showed:$seen"
for want in '#0000FF' '#FFFF00' '#FF00FF'; do
  case "$seen" in *"$want"*) ;; *) fail "the first show never showed $want (saw:$seen)" ;; esac
done
case "$seen" in *'#FF0000'*|*'#00FF00'*) fail "a picture of 20 KB or less was shown (saw:$seen)" ;; esac
kill -TERM $show
wait_for 10 ended $show || fail "SIGTERM did not end the first show"
set +e; wait $show; rc=$?; set -e
[ $rc -eq 0 ] || fail "the first show ended with $rc"
[ "$(working_folder_files)" -eq 0 ] || fail "files left in the working folder"

registry=$XDG_CONFIG_HOME/imagesaver/registry.reg
grep -q "HttpImages" "$registry" || fail "the registry holds no harvested page"
remembered=$(grep -c '^".*\.bmp"=dword:00000001' "$registry" || true)
[ "$remembered" -eq 3 ] || fail "the registry remembers $remembered pictures, not 3: $(cat "$registry")"

cache=$XDG_CACHE_HOME/imagesaver/web
[ "$(stat -c %a "$cache")" = 700 ] || fail "the cache folder is open to others: $(stat -c %a "$cache")"
unexpected=$(find "$cache" -mindepth 1 ! -name index ! -name '*.bmp')
[ -z "$unexpected" ] || fail "unexpected files in the cache folder: $unexpected"
[ "$(find "$cache" -name '*.bmp' | wc -l)" -eq 6 ] || fail "the cache does not hold the six pictures: $(ls "$cache")"
# The browser itself keeps nothing on disk (GTK's own settings store aside).
others=$(find "$HOME" -type f ! -path "$cache/*" ! -path "$XDG_CONFIG_HOME/imagesaver/*" \
  ! -path "$XDG_DATA_HOME/imagesaver/*" ! -path "$XDG_CACHE_HOME/dconf/*")
[ -z "$others" ] || fail "files left outside the engine's folders: $others"

# Shift held when the show starts: the harvester window shows, with the page
# (its dark background) in the browser and log lines (black on white) in
# the box below; a plain face around them.
harvester_shown() {
  shot && near "$(pixel 400 400)" '#333333' && near "$(pixel 1 300)" '#F0F0F0' \
    && near "$(pixel 680 870)" '#FFFFFF' \
    && awk "BEGIN { exit !($(share 8 620 600 260 'r<0.4&&g<0.4&&b<0.4') > 0.002) }"
}
# The X server lets go of the keys xdotool holds when it ends: it holds
# Shift for a while, then lets go (the window stays).
xdotool keydown shift sleep 6 keyup shift & holder=$!
pids+=($holder)
sleep 0.5
"$work/Web.scr" /s & show=$!
pids+=($show)
shown=0
wait_for 40 harvester_shown && shown=1
wait $holder || true
cp "$work/shot.png" /tmp/web_pictures_e2e_harvester.png
[ $shown -eq 1 ] || fail "no harvester window with the page and its log (see /tmp/web_pictures_e2e_harvester.png)"
# The harvester takes no focus: Esc still reaches the show and ends it.
xdotool key Escape
wait_for 10 ended $show || fail "Esc did not end the show with the harvester"
set +e; wait $show; rc=$?; set -e
[ $rc -eq 0 ] || fail "the show with the harvester ended with $rc"
[ "$(working_folder_files)" -eq 0 ] || fail "files left in the working folder"

# Second show, with the server gone: the remembered pictures come at once.
exec 7>&-
wait_for 10 ended $server_pid || fail "the test server did not stop"
seen=""
"$work/Web.scr" /s & show=$!
pids+=($show)
wait_for 10 centre_is '#0000FF' || wait_for 1 centre_is '#FFFF00' || wait_for 1 centre_is '#FF00FF' \
  || fail "the second show did not start with the remembered pictures (centre $(pixel 512 450))"
cp "$work/shot.png" /tmp/web_pictures_e2e_second_show.png
kill -TERM $show
wait_for 10 ended $show || fail "SIGTERM did not end the second show"
set +e; wait $show; rc=$?; set -e
[ $rc -eq 0 ] || fail "the second show ended with $rc"
[ "$(working_folder_files)" -eq 0 ] || fail "files left in the working folder"
echo "web pictures: ok"
