#!/usr/bin/env bash
# The Debian package: builds it with cpack from the "linux" preset's build,
# installs it with dpkg, runs the programs from the PATH, and removes it
# again, checking that every file it installed is gone. Needs root (or sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

cmake --preset linux >/dev/null
cmake --build --preset linux
(cd build/linux && rm -f imagesaver_*.deb && cpack -G DEB >/dev/null)
deb=$(ls build/linux/imagesaver_*.deb)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

files=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$')
$SUDO dpkg -i "$deb" >/dev/null
[ "$(command -v imagesaver)" = /usr/bin/imagesaver ] || fail "imagesaver is not on the PATH"
[ "$(command -v saverkit)" = /usr/bin/saverkit ] || fail "saverkit is not on the PATH"
saverkit help | grep -q '^  folder ' || fail "saverkit does not run"
man -w imagesaver >/dev/null 2>&1 || [ -f /usr/share/man/man1/imagesaver.1.gz ] || fail "no man page of imagesaver"
[ -f /usr/share/man/man1/saverkit.1.gz ] || fail "no man page of saverkit"
grep -q 'screensaver name="imagesaver"' /usr/share/xscreensaver/config/imagesaver.xml || fail "no XScreenSaver description"
# saverkit finds the installed engine by itself.
mkdir -p "$work/photos"
{ printf 'P6\n2 2\n255\n'; printf '\xff\x00\x00\xff\x00\x00\xff\x00\x00\xff\x00\x00'; } > "$work/photos/red.ppm"
HOME=$work XDG_DATA_HOME=$work/share saverkit folder "$work/photos" --name Red -o "$work/Red.scr" | grep -q '1 pictures' \
  || fail "saverkit folder with the installed engine"
[ -x "$work/Red.scr" ] || fail "no saver made"
# The decoder library lies in the engine's own library folder; saverkit
# packs it into a saver with MP3 songs (no warning, so --strict builds), and
# the installed engine itself loads it from there.
[ -f /usr/lib/imagesaver/libmpegdll.so ] || fail "no decoder library in /usr/lib/imagesaver"
cp tests/mpegdll/data/tone440.mp3 "$work/photos/"
printf '[Set]\r\nPlayMusic=1\r\nMediaPlayerMp3=0\r\n[Pictures]\r\n%s=1\r\n[Music]\r\n%s=1\r\n' \
  "$work/photos/red.ppm" "$work/photos/tone440.mp3" > "$work/Song.002"
HOME=$work XDG_DATA_HOME=$work/share saverkit build --engine /usr/bin/imagesaver --data "$work/Song.002" \
  --raw "$work/photos/red.ppm" "$work/photos/tone440.mp3" --strict -o "$work/Song.scr" >/dev/null \
  || fail "saverkit build --strict with an MP3 and the installed engine"
HOME=$work saverkit inspect "$work/Song.scr" > "$work/inspect.txt"
grep -q MPEGDLL.DLL "$work/inspect.txt" || fail "the saver carries no decoder library"
mkdir -p "$work/share/Sevrin"
cp "$work/Song.002" "$work/share/Sevrin/imagesaver.002"
HOME=$work XDG_DATA_HOME=$work/share TMPDIR=$work \
  xvfb-run -a sh -c 'imagesaver /s & echo $! > "$1"; wait' sh "$work/engine.pid" &
show=$!
loaded=""
for _ in $(seq 150); do
  engine=$(cat "$work/engine.pid" 2>/dev/null || true)
  if [ -n "$engine" ] && grep -q /usr/lib/imagesaver/libmpegdll.so "/proc/$engine/maps" 2>/dev/null; then loaded=1; break; fi
  sleep 0.1
done
[ -n "$engine" ] && kill -TERM "$engine" 2>/dev/null || true
wait $show 2>/dev/null || true
[ -n "$loaded" ] || fail "the installed engine did not load /usr/lib/imagesaver/libmpegdll.so"

# lintian finds no error in the package.
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" > "$work/lintian.txt" 2>&1 || fail "lintian: $(grep '^E:' "$work/lintian.txt")"
fi

# The installed engine is a hack of XScreenSaver of its own: its description
# offers XScreenSaver's controls for the folder, the interval, the styles,
# the size mode, captions and shuffle, and the command's first word is a
# program on the PATH (XScreenSaver's test of an installed hack).
xml=/usr/share/xscreensaver/config/imagesaver.xml
if command -v xmllint >/dev/null; then xmllint --noout "$xml" || fail "the description is no well-formed XML"; fi
for control in 'file id="folder"' 'id="interval"' 'arg="--interval %"' 'arg-set="--effects none"' 'arg="--effects %"' \
  'arg-set="--size-mode fullscreen"' 'arg-set="--captions"' 'arg-set="--shuffle"' '_label="Image Saver"' \
  'arg-set="--caption-format %date%"' 'arg-set="--fill blur"' 'arg-set="--pan-zoom 15"'; do
  grep -q "$control" "$xml" || fail "the description has no $control"
done
command -v imagesaver >/dev/null || fail "XScreenSaver would not find the hack's program"

# Run with the flags of its controls in a window given to it: it plays the
# folder they name, as XScreenSaver's settings pane runs it.
if command -v Xvfb >/dev/null && [ -x build/linux/tests/e2e/e2e_parent_window ]; then
  pkgwork=$work
  source tests/e2e/common.sh >/dev/null  # a work folder of its own, removed with the X server at the end
  trap 'e2e_cleanup; rm -rf "$pkgwork"' EXIT
  export TMPDIR=$work/tmp HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
  mkdir -p "$TMPDIR" "$HOME" "$work/shows"
  convert -size 320x240 xc:'#20C020' "$work/shows/green.png"
  start_display Xvfb -screen 0 640x480x24
  build/linux/tests/e2e/e2e_parent_window 100 80 200 150 > "$work/parent" & pids+=($!)
  wait_for 5 test -s "$work/parent" || fail "no parent window"
  parent=$(printf '0x%x' "$(head -n1 "$work/parent")")
  XSCREENSAVER_WINDOW=$parent imagesaver --root --window-id "$parent" --folder "$work/shows" --interval 8 \
    --effects none --size-mode original --captions --shuffle 2> "$work/hack.err" & hack=$!
  pids+=($hack)
  wait_for 15 pixel_near 200 155 '#20C020' || fail "the hack did not play its folder in the window: $(cat "$work/hack.err")"
  [ "$(pixel 50 50)" = "#000000" ] || fail "the hack drew outside its window"
  kill -TERM $hack
  wait_for 10 ended $hack || fail "SIGTERM did not end the hack"

  # XScreenSaver's settings program, run by an unprivileged user (it refuses
  # root) whose list holds the hack: its preview pane plays the user's
  # Pictures folder through the installed engine and the description's text
  # shows beside it.
  if command -v xscreensaver-settings >/dev/null && [ "$(id -u)" -eq 0 ]; then
    user=imagesaver-e2e
    id -u "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
    chmod 711 "$work"
    u=$work/xss
    mkdir -p "$u/Pictures"
    convert -size 320x240 xc:'#2020E0' "$u/Pictures/blue.png"
    printf 'mode:\t\tone\nselected:\t0\nsplash:\t\tFalse\nprograms:\t\t\\\n  "Image Saver"  imagesaver --root \\n\n' > "$u/.xscreensaver"
    chown -R "$user" "$u"
    as_user() { runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$u" DISPLAY="$DISPLAY" NO_AT_BRIDGE=1 "$@"; }
    start_display Xvfb -screen 0 1280x1024x24
    as_user xscreensaver -no-splash > "$work/xss.log" 2>&1 & pids+=($!)
    as_user xscreensaver-settings > "$work/settings.log" 2>&1 & pids+=($!)
    pane_plays() { shot && [ "$(share 0 0 1280 1024 'b>0.8 && r<0.2 && g<0.2')" != 0 ]; }
    wait_for 30 pane_plays || fail "xscreensaver-settings' preview pane does not play the installed hack: $(tail -3 "$work/settings.log")"
    cp "$work/shot.png" /tmp/test_package_xscreensaver_settings.png
  fi
fi

$SUDO dpkg -r imagesaver >/dev/null
for f in $files; do
  [ ! -e "$f" ] || fail "left after dpkg -r: $f"
done
command -v imagesaver >/dev/null && fail "imagesaver still on the PATH"
echo "package: ok ($deb)"
