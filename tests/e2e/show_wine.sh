#!/usr/bin/env bash
# End-to-end checks of the Windows build's show under Wine, on a virtual X
# display and in a Wine prefix of their own. The user's temporary folder is
# given a non-ASCII name, as it has for a user named José.
# Usage: show_wine.sh <imagesaver.scr> <saverkit[.exe]> <ParentWindowWin.exe>
#   show      /s shows the first picture, a second copy ends at once (the
#             named mutex), a key ends the show with exit code 0 and the
#             working folder holds no files afterwards
#   music     a saver whose MP3 song plays through the decoder library it
#             carries: after the show the working folder holds no files
#             (the library was unloaded before the clean-up)
#   exe       a copy named *.exe plays at once, without "/s"
#   preview   /p <handle> puts the preview inside the window of a small test
#             host, as a visible child filling it, and ends with the host
#   preview-gone  /p with the handle of a window that is gone ends at once,
#             and a show can start after it
#   registry  values written under HKCU\Software\Brenvaltek\<saver> are
#             applied over the data file's
#   signed    saverkit warns of an engine that carries an Authenticode
#             signature; a finished saver signed afterwards still plays
#   install   saverkit.exe folder --install into a folder with a blank in its
#             name starts the saver's install command with the folder (ending
#             in a backslash) as one argument: log.ini records it
set -euo pipefail
engine=$1 saverkit=$2 parent_tool=$3
source "$(dirname "$0")/common.sh"
start_wine_display 640x480x24
export LANG=C.UTF-8

drive_c="$WINEPREFIX/drive_c"
temp_name='Temp Jos\xC3\xA9'
temp_unix="$drive_c/$(printf "$temp_name")"
mkdir -p "$temp_unix"
"$WINE64" reg add 'HKCU\Environment' /v TEMP /t REG_SZ /d "C:\\$(printf "$temp_name")" /f >/dev/null 2>&1
"$WINE64" reg add 'HKCU\Environment' /v TMP /t REG_SZ /d "C:\\$(printf "$temp_name")" /f >/dev/null 2>&1

make_pictures
write_test_data ""
run_tool "$saverkit" build --engine "$engine" --data "$work/Test.002" \
  --raw "$work/items/red.png" "$work/items/green.png" "$work/items/blue.png" -o "$work/Test.scr" >/dev/null 2>&1 \
  || fail "saverkit build"
working_folder_files() { find "$temp_unix" -path '*/Sevrin/*' -type f | wc -l; }
# play <file> <arguments...>: starts the saver under Wine; its pid in $show.
play() {
  local file=$1; shift
  (cd "$work" && exec "$WINE64" "./$file" "$@" >/dev/null 2>&1) &
  show=$!
  pids+=($show)
}
# The show ends within the time, with exit code 0.
expect_end() {
  wait_for 20 ended "$show" || fail "$1: the show did not end"
  local rc=0
  wait "$show" || rc=$?
  [ $rc -eq 0 ] || fail "$1: the show ended with $rc"
}

# --- show
case_name=show
play Test.scr /s
wait_for 60 pixel_near 320 240 '#E02020' || fail "the first picture did not appear (centre $(pixel 320 240))"
[ "$(pixel 5 5)" = "#000000" ] || fail "the background is not black: $(pixel 5 5)"
[ "$(working_folder_files)" -gt 0 ] || fail "nothing was extracted into the working folder under $temp_unix"
first=$show
rc=0
(cd "$work" && timeout 30 "$WINE64" ./Test.scr /s >/dev/null 2>&1) || rc=$?
[ $rc -eq 0 ] || fail "the second copy ended with $rc"
kill -0 "$first" 2>/dev/null || fail "the second copy ended the running show"
sleep 1
xdotool key x
show=$first
expect_end "a key"
[ "$(working_folder_files)" -eq 0 ] || fail "files left in the working folder: $(find "$temp_unix" -type f)"
echo "ok: show"

# --- music
case_name=music
here=$(cd "$(dirname "$0")" && pwd)
cp "$here/../mpegdll/data/tone440.mp3" "$work/items/"
printf '[Set]\r\nImageInterval=30\r\nImageSequence=0\r\nEffectSpeed2=1\r\nImageSize=1\r\nuseeffects=59,\r\n' > "$work/Song.002"
printf 'PlayMusic=1\r\nMediaPlayerMp3=0\r\nLoopMusic=1\r\n[Pictures]\r\nred.png=1\r\n[Music]\r\ntone440.mp3=1\r\n' >> "$work/Song.002"
run_tool "$saverkit" build --engine "$engine" --data "$work/Song.002" \
  --raw "$work/items/red.png" "$work/items/tone440.mp3" -o "$work/Song.scr" >/dev/null 2>&1 || fail "saverkit build (music)"
play Song.scr /s
wait_for 60 pixel_near 320 240 '#E02020' || fail "music: the first picture did not appear"
library_extracted() { [ -n "$(find "$temp_unix" -path '*/Sevrin/*' -iname mpegdll.dll)" ]; }
wait_for 20 library_extracted || fail "music: the decoder library was not extracted"
sleep 2
xdotool key x
expect_end "a key"
[ "$(working_folder_files)" -eq 0 ] || fail "music: files left in the working folder: $(find "$temp_unix" -type f)"
echo "ok: music"

# --- exe
case_name=exe
cp "$work/Test.scr" "$work/Test.exe"
play Test.exe
wait_for 60 pixel_near 320 240 '#E02020' || fail "Test.exe did not play (centre $(pixel 320 240))"
sleep 1
xdotool key Escape
expect_end "Esc"
echo "ok: exe"

# --- preview
case_name=preview
mkfifo "$work/host-input"
(exec "$WINE64" "$parent_tool" 100 80 200 150 < "$work/host-input" > "$work/parent" 2>/dev/null) &
host=$!
pids+=($host)
exec 8>"$work/host-input"
wait_for 30 test -s "$work/parent" || fail "no parent window"
parent=$(tr -d '\r' < "$work/parent" | head -n1)
wait_for 10 pixel_near 200 155 '#FFFFFF' || fail "the parent window is not on the screen"
play Test.scr /p "$parent"
# Wine drops what one process paints into another's window, so the host's
# own report is the evidence here: one visible child covering its 200 x 150
# and 10 pixels beyond on the right and bottom.
child_fills_parent() { tr -d '\r' < "$work/parent" | tail -n1 | grep -qx 'child 210x160 visible'; }
wait_for 60 child_fills_parent || fail "the preview is no visible child filling its parent: $(tr -d '\r' < "$work/parent" | tail -n1)"
sleep 2
child_fills_parent || fail "the preview did not stay: $(tr -d '\r' < "$work/parent" | tail -n1)"
shot
[ "$(pixel 50 50)" = "#000000" ] || fail "the preview drew outside its parent: $(pixel 50 50)"
[ "$(pixel 350 300)" = "#000000" ] || fail "the preview drew outside its parent: $(pixel 350 300)"
# The preview lives as long as its parent: closing the host's window ends it,
# at once (the host prints "destroyed" as its window goes; the bound is
# loose for a busy machine, the preview ends within a tenth of a second).
echo close >&8
exec 8>&-
host_destroyed() { grep -q destroyed "$work/parent"; }
wait_for 30 host_destroyed || fail "the host window was not destroyed"
preview_gone() { ! kill -0 "$show" 2>/dev/null; }
for _ in $(seq 15); do preview_gone && break; sleep 0.1; done
preview_gone || fail "the preview outlived its parent by more than 1.5 s"
expect_end "the parent's end"
wait "$host" 2>/dev/null || true
echo "ok: preview"

# --- preview-gone
# The host's handle now names no window (the settings page closed between
# listing and starting the preview): the preview ends at once, leaves no
# window behind and holds no lock, so a show starts right after.
case_name=preview-gone
rc=0
(cd "$work" && timeout 30 "$WINE64" ./Test.scr /p "$parent" >/dev/null 2>&1) || rc=$?
[ $rc -eq 0 ] || fail "the preview of a window that is gone ended with $rc (124: it did not end)"
play Test.scr /s
wait_for 60 pixel_near 320 240 '#E02020' || fail "a show after the preview did not start (centre $(pixel 320 240))"
xdotool key Escape
expect_end "Esc"
echo "ok: preview-gone"

# --- registry
case_name=registry
# Green background (COLORREF 0x00BBGGRR) and "Exit only when press ESC key":
# a key other than Esc must leave the show running.
"$WINE64" reg add 'HKCU\Software\Brenvaltek\Test.scr' /v BackgroundColor /t REG_DWORD /d 0xC000 /f >/dev/null 2>&1
"$WINE64" reg add 'HKCU\Software\Brenvaltek\Test.scr' /v OnlyEscKeyExit /t REG_DWORD /d 1 /f >/dev/null 2>&1
play Test.scr /s
wait_for 60 pixel_near 320 240 '#E02020' || fail "the first picture did not appear (centre $(pixel 320 240))"
near "$(pixel 5 5)" '#00C000' || fail "the registry's background colour was not applied: $(pixel 5 5)"
sleep 1
xdotool key x
sleep 2
kill -0 "$show" 2>/dev/null || fail "the registry's Esc-only exit was not applied"
xdotool key Escape
expect_end "Esc"
echo "ok: registry"

# --- install
case_name=install
mkdir -p "$work/My Savers" "$work/Holiday Pictures"
cp "$work/items/red.png" "$work/Holiday Pictures/"
run_tool "$saverkit" folder "$work/Holiday Pictures" --name Holiday --engine "$engine" \
  -o "$work/My Savers/Holiday.scr" --install > "$work/install.out" 2>&1 \
  || fail "saverkit folder --install: $(tr -d '\r' < "$work/install.out")"
grep -q 'is the selected screensaver' "$work/install.out" || fail "no install: $(tr -d '\r' < "$work/install.out")"
log=$(find "$WINEPREFIX/drive_c" -name log.ini -path '*Sevrin*' | head -n1)
[ -n "$log" ] || fail "the install command wrote no log.ini"
folder_win="$(winpath "$work/My Savers")\\"
tr -d '\r' < "$log" | grep -qxF "Holiday=$folder_win" || fail "log.ini does not record $folder_win: $(tr -d '\r' < "$log")"
echo "ok: install"

# --- signed
case_name=signed
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj '/CN=Image Saver test' >/dev/null 2>&1 || fail "no test certificate"
osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "Test" -in "$engine" -out "$work/signed-engine.scr" \
  >/dev/null || fail "osslsigncode could not sign the engine"
run_tool "$saverkit" build --engine "$work/signed-engine.scr" --data "$work/Test.002" --raw "$work/items/red.png" \
  "$work/items/green.png" "$work/items/blue.png" -o "$work/FromSigned.scr" > /dev/null 2> "$work/signed.err" \
  || fail "build from a signed engine: $(tr -d '\r' < "$work/signed.err")"
grep -q 'warning: the engine carries an Authenticode signature' "$work/signed.err" \
  || fail "no warning for a signed engine: $(tr -d '\r' < "$work/signed.err")"
run_tool "$saverkit" build --engine "$engine" --data "$work/Test.002" --raw "$work/items/red.png" \
  -o "$work/Unsigned.scr" > /dev/null 2> "$work/unsigned.err" || fail "build"
! grep -q 'Authenticode' "$work/unsigned.err" || fail "a warning for an unsigned engine"
# Signed as the README says, after the build: the signature covers the
# package, and the saver still finds it.
osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "Test" -in "$work/Test.scr" \
  -out "$work/Signed.scr" >/dev/null || fail "osslsigncode could not sign the saver"
osslsigncode verify -CAfile "$work/cert.pem" -in "$work/Signed.scr" >/dev/null 2>&1 || fail "the saver's signature does not verify"
play Signed.scr /s
wait_for 60 pixel_near 320 240 '#E02020' || fail "the signed saver did not play (centre $(pixel 320 240))"
xdotool key Escape
expect_end "Esc"
echo "ok: signed"
