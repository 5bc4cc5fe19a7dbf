#!/usr/bin/env bash
# The README's example saver, run exactly as written: the commands of the
# code block that follows the line "<!-- example saver: run by CI -->" in
# README.md run from a stand-in for the repository's top (build/linux holds
# this build's engine and saverkit) on a virtual display of their own. The
# last command plays the saver with /s; once its first picture is on the
# screen, Esc ends it, and the block must end with exit code 0.
# Usage: readme_example.sh <README.md> <imagesaver> <saverkit>
set -euo pipefail
readme=$1 engine=$2 saverkit=$3

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

# The code block after the marker line, fences excluded.
awk '
  found == 0 && /^<!-- example saver: run by CI -->$/ { found = 1; next }
  found == 1 && /^```/ { found = 2; next }
  found == 2 && /^```/ { exit }
  found == 2 { print }
' "$readme" > "$work/example.sh"
[ -s "$work/example.sh" ] || fail "no example block after the marker in $readme"
grep -q '/s$' "$work/example.sh" || fail "the example does not end by playing the saver with /s"

# A private world, and the repository's top as the example expects it.
export TMPDIR=$work/tmp HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$TMPDIR" "$HOME" "$work/top/build/linux/src/app" "$work/top/build/linux/tools/saverkit"
ln -s "$engine" "$work/top/build/linux/src/app/imagesaver"
ln -s "$saverkit" "$work/top/build/linux/tools/saverkit/saverkit"

start_display Xvfb -screen 0 640x480x24
(cd "$work/top" && exec bash -e "$work/example.sh") > "$work/example.log" 2>&1 & example=$!
pids+=($example)
show_is_on() { shot && [ "$(pixel 320 240)" != "#000000" ]; }
if ! wait_for 60 show_is_on; then
  cat "$work/example.log" >&2
  fail "the example saver did not show a picture"
fi
sleep 1
xdotool key Escape
set +e
wait_for 15 ended "$example"
wait "$example"; rc=$?
set -e
cat "$work/example.log"
[ $rc -eq 0 ] || fail "the example ended with $rc"
[ -s "$HOME/harbour-saver/Harbour.scr" ] || fail "no Harbour.scr"
echo "README example: built, inspected and played Harbour.scr"
