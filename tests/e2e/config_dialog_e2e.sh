#!/usr/bin/env bash
# End-to-end checks of the settings dialog on a virtual X display of its own.
# Usage: config_dialog_e2e.sh ok|cancel <imagesaver>
#   ok      /c opens "Image Saver Setting" (503 x 350); real clicks tick
#           "Exit only when press ESC key ", type a new interval and press
#           OK: the dialog closes and the data file holds the new values
#   cancel  the same changes, then Cancel: the data file is unchanged
# The last screenshot of the dialog is kept as
# /tmp/config_dialog_e2e_<case>.png for a look.
set -euo pipefail
case_name=$1 engine=$2

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

export TMPDIR=$work/tmp HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$TMPDIR" "$HOME" "$work/bin"
start_display Xvfb -screen 0 1024x768x24

# An unpackaged saver: the engine with its data file and readme beside it.
cp "$engine" "$work/bin/Holiday.scr"
printf '[Set]\r\nScrName=Holiday Pictures\r\nAuthor=Jane Doe\r\nWebsite=http://www.example.com/holiday\r\nImageInterval=7\r\nEffectSpeed2=2\r\nImageSequence=0\r\n[Caption]\r\nPosition=1\r\n[Music]\r\nsong.mp3=1\r\n' \
  > "$work/bin/Holiday.002"
printf 'Holiday Pictures\r\nA saver for the tests.\r\n' > "$work/bin/readme.txt"
cp "$work/bin/Holiday.002" "$work/original.002"

"$work/bin/Holiday.scr" /c &
app=$!
pids+=($app)
find_dialog() { win=$(xdotool search --name '^Image Saver Setting$' 2>/dev/null | head -n1); [ -n "$win" ]; }
wait_for 20 find_dialog || fail "no settings dialog"
sleep 0.5
geometry=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "503x350" ] || fail "dialog is $geometry, not 503x350"

click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.3; }
import -window "$win" "/tmp/config_dialog_e2e_${case_name}_options.png"

# Page "Exit Conditions", tick "Exit only when press ESC key ".
click 135 95
click 64 262
sleep 0.5
import -window "$win" "/tmp/config_dialog_e2e_${case_name}_exit.png"
# Back to "Options": a new redraw interval.
click 54 95
click 395 194
xdotool key --window "$win" ctrl+a
xdotool type --window "$win" 42
sleep 0.3
import -window "$win" "/tmp/config_dialog_e2e_${case_name}.png"

if [ "$case_name" = ok ]; then click 355 327; else click 437 327; fi
wait_for 10 ended $app || fail "the dialog did not close"
wait "$app" || fail "the engine ended with an error"

data=$(tr -d '\r' < "$work/bin/Holiday.002")
case $case_name in
  ok)
    grep -qx 'ImageInterval=42' <<<"$data" || fail "interval not stored: $(grep ImageInterval <<<"$data")"
    grep -qx 'OnlyEscKeyExit=1' <<<"$data" || fail "Esc-only not stored"
    grep -qx 'EffectSpeed2=2' <<<"$data" || fail "speed changed"
    grep -qx 'Author=Jane Doe' <<<"$data" || fail "a key that is not written back was lost"
    ;;
  cancel)
    cmp -s "$work/bin/Holiday.002" "$work/original.002" || fail "Cancel changed the data file"
    ;;
esac
# An unpackaged saver keeps its choices in its data file only.
[ ! -e "$XDG_CONFIG_HOME/imagesaver/registry.reg" ] || ! grep -q 'Holiday.scr' "$XDG_CONFIG_HOME/imagesaver/registry.reg" \
  || fail "the registry was written"
echo "config dialog $case_name: ok"
