#!/usr/bin/env bash
# End to end: a saver made by "saverkit folder" from a folder of photos.
# Usage: folder_saver_e2e.sh <imagesaver> <saverkit>
#   The saver is made and installed (listed in ~/.xscreensaver with --root
#   when XScreenSaver is installed); /s shows the folder's picture from a
#   subfolder with its file name as caption (hidden files and folders,
#   which would come first by name, are left out); a picture added
#   afterwards is shown by the next show; SIGTERM ends each show without
#   leftovers; a show of the folder emptied says so on the screen; saverkit
#   uninstall takes the saver out of XScreenSaver's list and the saver
#   folder.
set -euo pipefail
engine=$1 saverkit=$2

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

export TMPDIR=$work/tmp HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$TMPDIR" "$HOME" "$work/photos/2024/summer"
start_display Xvfb -screen 0 640x480x24
convert -size 320x240 xc:'#2020E0' "$work/photos/2024/summer/b harbour.png"
mkdir -p "$work/photos/.thumbnails" "$work/photos/@eaDir"
for hidden in .hidden.png .thumbnails/0.png @eaDir/0.png 2024/.0.png; do
  convert -size 320x240 xc:'#20E020' "$work/photos/$hidden"
done

"$saverkit" folder "$work/photos" --name Photos --captions --interval 60 --effects none --size-mode original \
  --engine "$engine" --install > "$work/out.txt" || fail "saverkit folder: $(cat "$work/out.txt")"
saver=$XDG_DATA_HOME/imagesaver/savers/Photos.scr
[ -x "$saver" ] || fail "no saver at $saver: $(cat "$work/out.txt")"
if command -v xscreensaver >/dev/null; then
  grep -q "Photos.scr --root" "$HOME/.xscreensaver" || fail "not listed in ~/.xscreensaver"
fi

show_once() {  # show_once <colour at the centre>
  "$saver" /s & app=$!
  pids+=($app)
  wait_for 10 pixel_near 320 240 "$1" || fail "the show did not show $1 (centre $(pixel 320 240))"
  shot
  bright=$(share 200 365 240 30 'r>0.6 && g>0.6 && b>0.6')
  awk "BEGIN{exit !($bright > 0.005)}" || fail "no caption under the picture"
  kill -TERM $app
  wait_for 10 ended $app || fail "SIGTERM did not end the show"
  [ -z "$(find "$TMPDIR" -path '*/Sevrin/*' -type f)" ] || fail "files left in the working folder"
}
show_once '#2020E0'
# A picture added between two shows, first in name order.
convert -size 320x240 xc:'#E02020' "$work/photos/2024/summer/a beach.png"
show_once '#E02020'

# The folder emptied (the user moved the photos): a notice, not black.
rm -r "$work/photos/2024"
"$saver" /s & app=$!
pids+=($app)
notice() { shot; awk "BEGIN{exit !($(share 0 455 640 25 'r<0.3 && g>0.7 && b>0.7') > 0.003)}"; }
wait_for 10 notice || fail "no notice on the screen of an empty folder"
kill -TERM $app
wait_for 10 ended $app || fail "SIGTERM did not end the show"

"$saverkit" uninstall Photos > "$work/out.txt" || fail "saverkit uninstall: $(cat "$work/out.txt")"
[ ! -e "$saver" ] || fail "the saver is still in the saver folder"
if command -v xscreensaver >/dev/null; then
  ! grep -q "Photos.scr" "$HOME/.xscreensaver" || fail "still listed in ~/.xscreensaver"
fi
echo "folder saver: ok"
