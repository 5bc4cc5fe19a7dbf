#!/usr/bin/env bash
# The settings dialog of the Windows build under Wine at 144 DPI (150 %):
# the engine is DPI-aware (its manifest), so the dialog is laid out for 144
# DPI (its client area 1.5 times its size at 96 DPI), and no label or check
# box text is cut at its control's right or bottom edge: the screenshot
# shows no text pixels in a control's last column or row. The page "Exit
# Conditions" is looked at too.
# Usage: config_dialog_dpi_wine.sh <imagesaver.scr> <saverkit> <DialogTextWin.exe>
# Screenshots: /tmp/config_dialog_dpi_wine_<page>.png
set -euo pipefail
engine=$1 saverkit=$2 lister=$3
source "$(dirname "$0")/common.sh"
start_wine_display 1280x1024x24
# Wine's DPI, as the Display settings set it.
"$WINE64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1

printf '[Set]\r\nScrName=Holiday Pictures\r\nAuthor=Jane Doe\r\nWebsite=http://www.example.com/holiday\r\nImageInterval=7\r\n[Caption]\r\nPosition=1\r\n' \
  > "$work/Holiday.002"
printf 'Holiday Pictures\r\n' > "$work/readme.txt"
run_tool "$saverkit" build --engine "$engine" --data "$work/Holiday.002" --raw "$work/readme.txt" -o "$work/Holiday.scr" >/dev/null

(cd "$work" && "$WINE64" ./Holiday.scr /c >/dev/null 2>&1) &
app=$!
pids+=($app)
title='Image Saver Setting'
find_dialog() { win=$(xdotool search --name "^$title\$" 2>/dev/null | head -n1); [ -n "$win" ]; }
wait_for 60 find_dialog || fail "no settings dialog"
sleep 3

# check_page <name>: every listed text control of the dialog, against the screen.
check_page() {
  "$WINE64" "$lister" "$title" 2>/dev/null | tr -d '\r' > "$work/controls" || fail "no controls listed"
  # Its 503 x 350 pixels at 96 DPI, one and a half times over.
  read -r _ cw ch < <(head -n1 "$work/controls")
  [ "$cw" -ge 750 ] && [ "$ch" -ge 520 ] || fail "the dialog is not laid out for 144 DPI: $(head -n1 "$work/controls")"
  [ "$(grep -c '^label\|^check' "$work/controls")" -ge 5 ] || fail "too few text controls: $(cat "$work/controls")"
  shot
  cp "$work/shot.png" "/tmp/config_dialog_dpi_wine_$1.png"
  convert "$work/shot.png" "$work/shot.ppm"
  python3 - "$work/shot.ppm" "$work/controls" <<'PY' || fail "texts cut on page $1"
import sys
data = open(sys.argv[1], "rb").read()
# P6 <w> <h> <max>\n then RGB bytes
parts = data.split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
pixels = parts[4]
def dark(x, y):
    if not (0 <= x < w and 0 <= y < h):
        return False
    i = 3 * (y * w + x)
    r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
    return 0.299 * r + 0.587 * g + 0.114 * b < 150
cut = []
for line in open(sys.argv[2]):
    f = line.split()
    if f[0] not in ("label", "check"):
        continue
    l, t, r, b = map(int, f[1:])
    right = sum(dark(r - 1, y) for y in range(t, b))
    bottom = sum(dark(x, b - 1) for x in range(l, r))
    if right or bottom:
        cut.append("%s at %d,%d-%d,%d: %d dark pixels in its last column, %d in its last row" %
                   (f[0], l, t, r, b, right, bottom))
for c in cut:
    print("cut: " + c, file=sys.stderr)
sys.exit(1 if cut else 0)
PY
}
check_page general
# The second tab ("Exit Conditions"): its place scales with the DPI too.
xdotool mousemove --window "$win" 168 140 click 1
sleep 1
check_page exit
xdotool key --window "$win" Escape
wait_for 20 ended "$app" || fail "the dialog did not close"
echo "config dialog at 144 DPI under Wine: ok"
