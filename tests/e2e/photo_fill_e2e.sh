#!/usr/bin/env bash
# End to end: a portrait photo on a landscape screen, in savers made by
# "saverkit folder". With --fill blur the bars beside it show a blurred copy
# of the photo (neither black nor one colour), the photo itself as stored;
# without it they are black and the screen stays still; with --pan-zoom the
# picture moves: screenshots two seconds apart differ, while the blurred bars
# and the caption's letters on top stay as they were.
# Usage: photo_fill_e2e.sh <imagesaver> <saverkit>
set -euo pipefail
engine=$1 saverkit=$2

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

export TMPDIR=$work/tmp HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$TMPDIR" "$HOME" "$work/photos"
start_display Xvfb -screen 0 640x480x24
# A portrait photo: red at the top to blue at the bottom, a green square in
# the middle.
convert -size 240x480 gradient:'#E02020-#2020E0' \( -size 40x40 xc:'#20C020' \) -gravity center -composite \
  "$work/photos/portrait.png"

show() {  # show <name> <extra options...>: runs the saver, leaves a screenshot
  local name=$1
  shift
  "$saverkit" folder "$work/photos" --name "$name" --interval 60 --effects none --size-mode stretch "$@" \
    --engine "$engine" -o "$work/$name.scr" > "$work/out.txt" || fail "saverkit folder: $(cat "$work/out.txt")"
  "$work/$name.scr" /s & app=$!
  pids+=($app)
  wait_for 10 pixel_near 320 240 '#20C020' || fail "$name: the photo is not shown (centre $(pixel 320 240))"
  sleep 0.5
  shot
  kill -TERM $app
  wait_for 10 ended $app || fail "SIGTERM did not end the show"
}

lit() { shot && ! near "$(pixel 320 240)" '#000000'; }
two_shots() {  # two screenshots two seconds apart, while the show runs
  "$work/$1.scr" /s & app=$!
  pids+=($app)
  wait_for 10 lit || fail "$1: the photo is not shown"
  sleep 0.5
  shot && cp "$work/shot.png" "$work/a.png"
  sleep 2
  shot && cp "$work/shot.png" "$work/b.png"
  kill -TERM $app
  wait_for 10 ended $app || fail "SIGTERM did not end the show"
}
moved() { [ "$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)" != 0 ]; }

show Plain
left=$(pixel 60 240)
near "$left" '#000000' || fail "without --fill the bars are not black ($left)"
two_shots Plain
! moved || fail "without --pan-zoom the screen changed between two screenshots"

"$saverkit" folder "$work/photos" --name Moving --interval 60 --effects none --size-mode stretch --pan-zoom 30 \
  --fill blur --engine "$engine" -o "$work/Moving.scr" > "$work/out.txt" || fail "saverkit folder: $(cat "$work/out.txt")"
two_shots Moving
moved || fail "with --pan-zoom the screen did not change in two seconds"

# The photo moves beneath a caption that stays: its letters (the bright
# pixels of the bottom strip) keep their colour, the bars beside the photo
# stay the same blur, the photo itself moves.
"$saverkit" folder "$work/photos" --name Captioned --interval 60 --effects none --size-mode stretch --pan-zoom 30 \
  --fill blur --captions name --engine "$engine" -o "$work/Captioned.scr" > "$work/out.txt" ||
  fail "saverkit folder: $(cat "$work/out.txt")"
two_shots Captioned
region() { convert "$work/$1.png" -crop "$2" +repage "$work/$1-part.png"; }
same() {  # same <geometry>: the two screenshots agree there
  region a "$1" && region b "$1"
  [ "$(compare -metric AE "$work/a-part.png" "$work/b-part.png" null: 2>&1 || true)" = 0 ]
}
region a 640x40+0+440 && region b 640x40+0+440
bright='u.r > 0.85 && u.g > 0.85 && u.b > 0.85'
letters=$(convert "$work/a-part.png" -fx "($bright)?1:0" -format '%[fx:mean*w*h]' info:)
awk "BEGIN{exit !($letters > 20)}" || fail "no caption at the bottom ($letters bright pixels)"
apart=$(convert "$work/a-part.png" "$work/b-part.png" \
  -fx "($bright)?max(abs(u.r-v.r),max(abs(u.g-v.g),abs(u.b-v.b))):0" -format '%[fx:maxima*255]' info:)
awk "BEGIN{exit !($apart <= 3)}" || fail "the caption moved with the picture (its letters changed by $apart)"
same 150x480+0+0 || fail "the blurred bar beside the photo moved"
! same 200x400+220+20 || fail "with a caption the photo did not move in two seconds"
# The photo starts at its top: the top edge of the screen shows its red.
near "$(convert "$work/a.png" -crop 1x1+320+2 -depth 8 txt:- | tail -n1 | grep -o '#[0-9A-F]\{6\}' | head -n1)" \
  '#E02020' || fail "the portrait does not start at its top"

show Blurred --fill blur
top=$(pixel 60 40) middle=$(pixel 60 240) bottom=$(pixel 580 440)
for p in "$top" "$middle" "$bottom"; do
  ! near "$p" '#000000' || fail "a black bar beside the photo ($top $middle $bottom)"
done
# The blur follows the photo, scaled to cover the screen (its middle part
# shows): redder at the top of the bars, bluer at their bottom.
dark=$(share 0 0 200 480 'r+g+b < 0.06')
awk "BEGIN{exit !($dark < 0.05)}" || fail "the left bar is mostly black ($dark)"
reddish=$(share 0 0 200 60 'r > b')
bluish=$(share 440 420 200 60 'b > r')
awk "BEGIN{exit !($reddish > 0.9 && $bluish > 0.9)}" ||
  fail "the bars are not a blur of the photo (red at the top $reddish, blue at the bottom $bluish)"
# The photo itself is untouched: its centre and its top edge as stored.
near "$(pixel 320 240)" '#20C020' || fail "the photo changed at its centre ($(pixel 320 240))"
near "$(pixel 320 2)" '#E02020' || fail "the photo changed at its top ($(pixel 320 2))"
echo "photo fill, pan and zoom: ok"
