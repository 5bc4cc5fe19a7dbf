#!/usr/bin/env bash
# End to end: a library the engine loads on first use cannot be loaded (a
# file of its soname that is no library, first on the loader's path), and
# only what needs it is absent; the show goes on and ends on Esc with 0.
# Each case first runs the same saver with the library there, so that what
# is looked for is known to show when nothing is missing.
# Usage: lazy_libraries_e2e.sh curl|webkit|webpics <imagesaver> <saverkit> <feed server script>
#        [<picture server script>]
#   curl     no HTTP client: the news is never fetched and no list shows
#   webkit   no browser: no browser process starts, the list shows, and the
#            article is drawn as text by the engine itself
#   webpics  no browser: a saver of three pictures and a web page shows its
#            own pictures and none from the page
set -euo pipefail
case_name=$1 engine=$2 saverkit=$3 server=$4 picture_server=${5:-}

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

private_home
start_display Xvfb -screen 0 800x600x24

: > "$work/requests"
start_test_server "$server" --lifetime 150 --log "$work/requests"

# The pictures change every 2 s; the article stays (BlogInterval 600).
make_pictures
printf '[Set]\r\nImageInterval=2\r\nImageSequence=0\r\nEffectSpeed2=1\r\nImageSize=1\r\nuseeffects=59,\r\n' > "$work/News.002"
printf 'UseFeed=1\r\nBlogInterval=600\r\nBlogListShow=1\r\nBlogListBlendValue=255\r\nBlogShow=1\r\nBlogBlendValue=255\r\n' \
  >> "$work/News.002"
printf '[Pictures]\r\nred.png=1\r\ngreen.png=1\r\nblue.png=1\r\n' >> "$work/News.002"
printf '[feeds]\r\nLoopback=http://127.0.0.1:%s/not-xml-article\r\n' "$port" >> "$work/News.002"
"$saverkit" build --engine "$engine" --data "$work/News.002" \
  --raw "$work/items/red.png" "$work/items/green.png" "$work/items/blue.png" -o "$work/News.scr" \
  >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "saverkit build"; }
chmod +x "$work/News.scr"

saver=$work/News.scr
case $case_name in
  curl) soname=libcurl.so.4 ;;
  webkit) soname=libwebkit2gtk-4.1.so.0 ;;
  webpics)
    soname=libwebkit2gtk-4.1.so.0
    mkfifo "$work/pictures-in"
    python3 "$picture_server" < "$work/pictures-in" > "$work/pictures-port" &
    pids+=($!)
    exec 8>"$work/pictures-in"
    wait_for 10 test -s "$work/pictures-port" || fail "the picture server did not start"
    # The page's pictures above 20 KB are blue, yellow and magenta, 64 x 48.
    printf '[Set]\r\nImageInterval=1\r\nImageSequence=0\r\nEffectSpeed2=1\r\nImageSize=1\r\nuseeffects=59,\r\n' > "$work/Web.002"
    printf '[Pictures]\r\nred.png=1\r\ngreen.png=1\r\nblue.png=1\r\nhttp://127.0.0.1:%s/page.htm=1\r\n' \
      "$(head -n1 "$work/pictures-port")" >> "$work/Web.002"
    "$saverkit" build --engine "$engine" --data "$work/Web.002" \
      --raw "$work/items/red.png" "$work/items/green.png" "$work/items/blue.png" -o "$work/Web.scr" \
      >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "saverkit build"; }
    chmod +x "$work/Web.scr"
    saver=$work/Web.scr
    ;;
  *) fail "unknown case $case_name" ;;
esac
mkdir -p "$work/broken"
echo "not a library" > "$work/broken/$soname"

# The pictures are probed at (300, 400): below the list, left of where the
# article may lie.
# The feed's header: light text in the list's top-left corner.
header() { shot && awk -v v="$(share 12 12 300 40 'r>0.4 && g>0.4 && b>0.4')" 'BEGIN { exit !(v > 0.01) }'; }
# The article right of the list (x from 441 on): the page's dark grey.
article() {
  shot && awk -v v="$(share 441 0 359 600 'abs(r-0.106)<0.02 && abs(g-0.106)<0.02 && abs(b-0.106)<0.02')" \
    'BEGIN { exit !(v > 0.01) }'
}
# A picture of the page in the centre of the screen.
page_picture() { shot && { near "$(pixel 400 300)" '#FFFF00' || near "$(pixel 400 300)" '#FF00FF'; }; }
# The browser's own processes, started by the engine for its views.
browser_processes() { pgrep -P $show -f 'WebKit(Web|Network)Process' >/dev/null; }
esc_ends() {
  xdotool key Escape
  wait_for 10 ended $show || fail "$1: Esc did not end the show"
  set +e; wait $show; local rc=$?; set -e
  [ $rc -eq 0 ] || fail "$1: the show ended with $rc: $(tail -5 "$work/engine.log")"
}

# With every library there.
"$saver" /s 2>"$work/engine.log" & show=$!
pids+=($show)
wait_for 20 pixel_near 300 400 '#E02020' || fail "the show did not start: $(tail -5 "$work/engine.log")"
if [ $case_name = webpics ]; then
  wait_for 40 page_picture || fail "with the libraries there, no picture of the page showed"
else
  wait_for 30 header || fail "with the libraries there, no list showed"
  wait_for 30 article || fail "with the libraries there, no article showed"
  wait_for 10 browser_processes || fail "with the libraries there, the article has no browser process"
fi
esc_ends "with the libraries"

# Without the library. The loader takes a soname from LD_LIBRARY_PATH
# before its own folders, and a file there that is no library ends the
# search: the engine must say it tried this very file.
# A home of its own: nothing the first show harvested or remembered.
: > "$work/requests"
export HOME=$work/home2 XDG_CONFIG_HOME=$work/home2/.config XDG_DATA_HOME=$work/home2/.local/share
export XDG_CACHE_HOME=$work/home2/.cache
mkdir -p "$HOME"
LD_LIBRARY_PATH=$work/broken "$saver" /s 2>"$work/engine.log" & show=$!
pids+=($show)
wait_for 20 pixel_near 300 400 '#E02020' || fail "without $soname the show did not start: $(tail -5 "$work/engine.log")"
wait_for 30 grep -qF "$work/broken/$soname" "$work/engine.log" \
  || fail "the engine never tried the broken $soname: $(tail -5 "$work/engine.log")"
# The pictures keep changing.
wait_for 15 pixel_near 300 400 '#20C020' || fail "without $soname the show froze on $(pixel 300 400)"
wait_for 15 pixel_near 300 400 '#2020E0' || fail "without $soname the show froze on $(pixel 300 400)"
case $case_name in
  curl)
    # Several rounds of the feed (first after 2 s, again every 3 s) have
    # passed: not one request reached the server and no list showed.
    sleep 4
    [ ! -s "$work/requests" ] || fail "a feed was fetched without the HTTP client: $(cat "$work/requests")"
    header && fail "a news list showed without the HTTP client"
    ;;
  webkit)
    # The feed is fetched, its list shows, and the article beside it is
    # the engine's own drawing of its text: no browser process ever ran.
    grep -qx /not-xml-article "$work/requests" || fail "the feed was not fetched"
    wait_for 30 header || fail "without the browser no list showed"
    wait_for 30 article || fail "without the browser the article was not drawn as text"
    browser_processes && fail "a browser process runs without the browser library: $(pgrep -a -P $show)"
    ;;
  webpics)
    # Round after round of the show's own pictures, a second each, and
    # never one of the page's.
    end=$((SECONDS + 8))
    while [ $SECONDS -lt $end ]; do
      page_picture && fail "a picture of the page showed without the browser"
      sleep 0.3
    done
    wait_for 10 pixel_near 300 400 '#E02020' || fail "the show's own pictures did not come round again"
    browser_processes && fail "a browser process runs without the browser library: $(pgrep -a -P $show)"
    ;;
esac
cp "$work/shot.png" "/tmp/lazy_libraries_e2e_$case_name.png"
ended $show && fail "without $soname the show ended: $(tail -5 "$work/engine.log")"
esc_ends "without $soname"
echo "PASS lazy libraries $case_name: $(grep -F "$soname" "$work/engine.log" | head -n1)"
