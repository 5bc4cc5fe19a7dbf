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

$SUDO dpkg -r imagesaver >/dev/null
for f in $files; do
  [ ! -e "$f" ] || fail "left after dpkg -r: $f"
done
command -v imagesaver >/dev/null && fail "imagesaver still on the PATH"
echo "package: ok ($deb)"
