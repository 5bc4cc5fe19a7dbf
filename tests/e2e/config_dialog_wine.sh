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
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/scripts/wine-env.sh"

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wine_stop
  rm -rf "$work"
}
fail() { echo "FAIL: $*" >&2; exit 1; }

: > "$work/display"
Xvfb -displayfd 9 -nolisten tcp -screen 0 1024x768x24 9>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
wine_start
trap cleanup EXIT

printf '[Set]\r\nScrName=Holiday Pictures\r\nAuthor=Jane Doe\r\nWebsite=http://www.example.com/holiday\r\nImageInterval=7\r\n[Caption]\r\nPosition=1\r\n' \
  > "$work/Holiday.002"
printf 'Holiday Pictures\r\n' > "$work/readme.txt"
"$saverkit" build --engine "$engine" --data "$work/Holiday.002" --raw "$work/readme.txt" -o "$work/Holiday.scr" >/dev/null

(cd "$work" && "$WINE64" ./Holiday.scr /c >/dev/null 2>&1) &
app=$!
pids+=($app)
win=
for _ in $(seq 600); do
  win=$(xdotool search --name '^Image Saver Setting$' 2>/dev/null | head -n1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "no settings dialog"
sleep 3
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 1; }
# Page "Exit Conditions" (the tab control's second tab), then the Esc box.
click 112 95
click 66 265
import -window root "/tmp/config_dialog_wine_${case_name}.png"
if [ "$case_name" = ok ]; then click 355 327; else click 437 327; fi
for _ in $(seq 200); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the dialog did not close"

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
