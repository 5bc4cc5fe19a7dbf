#!/usr/bin/env bash
# End-to-end check of the settings dialog of the Windows build under Wine,
# on a virtual X display of its own: a packaged saver's /c opens the
# dialog, a real click ticks "Exit only when press ESC key " and OK stores
# the choices under HKCU\Software\Brenvaltek\Holiday.scr, read back with
# Wine's "reg query"; Cancel stores nothing.
# Usage: config_dialog_wine.sh ok|cancel <imagesaver.scr> <saverkit>
# Screenshot: /tmp/config_dialog_wine_<case>.png
set -euo pipefail
case_name=$1 engine=$2 saverkit=$3
source "$(dirname "$0")/common.sh"
start_wine_display 1024x768x24

printf '[Set]\r\nScrName=Holiday Pictures\r\nAuthor=Jane Doe\r\nWebsite=http://www.example.com/holiday\r\nImageInterval=7\r\n[Caption]\r\nPosition=1\r\n' \
  > "$work/Holiday.002"
printf 'Holiday Pictures\r\n' > "$work/readme.txt"
run_tool "$saverkit" build --engine "$engine" --data "$work/Holiday.002" --raw "$work/readme.txt" -o "$work/Holiday.scr" >/dev/null

(cd "$work" && "$WINE64" ./Holiday.scr /c >/dev/null 2>&1) &
app=$!
pids+=($app)
find_dialog() { win=$(xdotool search --name '^Image Saver Setting$' 2>/dev/null | head -n1); [ -n "$win" ]; }
wait_for 60 find_dialog || fail "no settings dialog"
sleep 3
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 1; }
# Page "Exit Conditions" (the tab control's second tab), then the Esc box.
click 112 95
click 66 265
import -window root "/tmp/config_dialog_wine_${case_name}.png"
if [ "$case_name" = ok ]; then click 355 327; else click 437 327; fi
wait_for 20 ended "$app" || fail "the dialog did not close"

values=$("$WINE64" reg query 'HKCU\Software\Brenvaltek\Holiday.scr' 2>/dev/null | tr -d '\r' || true)
case $case_name in
  ok)
    grep -Eq 'OnlyEscKeyExit +REG_DWORD +0x1' <<<"$values" || fail "Esc-only not stored: $values"
    grep -Eq 'ImageInterval +REG_DWORD +0x7' <<<"$values" || fail "interval not stored: $values"
    grep -Eq 'CaptionForceHide +REG_DWORD +0x1' <<<"$values" || fail "caption switch not stored: $values"
    ;;
  cancel)
    [ -z "$(grep -E 'REG_DWORD' <<<"$values" || true)" ] || fail "Cancel wrote the registry: $values"
    ;;
esac
echo "config dialog under Wine $case_name: ok"
