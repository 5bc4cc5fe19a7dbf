#!/usr/bin/env bash
# End to end: a saver whose picture list is a page of 400 pictures on a
# loopback test server. While they are harvested the show keeps changing
# its pictures; Esc ends it at once, and a second run ends at once on
# SIGTERM while the page is still being harvested; the registry remembers
# the page's pictures and the working folder is left empty each time.
# Usage: many_pictures_e2e.sh <imagesaver> <saverkit> <picture server script>
set -euo pipefail
engine=$1 saverkit=$2 server=$3

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

private_home
start_display Xvfb -screen 0 800x600x24

start_test_server "$server"
page="http://127.0.0.1:$port/many.htm"

printf '[Set]\r\nImageInterval=1\r\nImageSequence=0\r\nEffectSpeed2=1\r\nImageSize=1\r\nuseeffects=59,\r\n' > "$work/Many.002"
printf '[Pictures]\r\n%s=1\r\n' "$page" >> "$work/Many.002"
"$saverkit" build --engine "$engine" --data "$work/Many.002" -o "$work/Many.scr" >/dev/null 2>&1 || fail "saverkit build"
chmod +x "$work/Many.scr"

working_folder_empty() {
  local left
  left=$(find "$TMPDIR" -path '*/Sevrin/*' -type f | wc -l)
  [ "$left" -eq 0 ] || fail "files left in the working folder: $(find "$TMPDIR" -path '*/Sevrin/*' -type f)"
}
centre_is() { shot && near "$(pixel 400 300)" "$1"; }
now_ms() { date +%s%3N; }
registry=$XDG_CONFIG_HOME/imagesaver/registry.reg

for how in Esc TERM; do
  "$work/Many.scr" /s 2>"$work/engine.log" & show=$!
  pids+=($show)
  wait_for 30 centre_is '#FF0000' || wait_for 1 centre_is '#00FF00' || wait_for 1 centre_is '#0000FF' \
    || fail "$how: no harvested picture appeared (centre $(pixel 400 300)): $(tail -3 "$work/engine.log")"
  # The pictures keep changing: each of the three colours comes.
  seen=""
  for _ in $(seq 60); do
    shot
    c=$(pixel 400 300)
    for want in '#FF0000' '#00FF00' '#0000FF'; do
      near "$c" "$want" && case "$seen" in *"$want"*) ;; *) seen="$seen $want" ;; esac
    done
    [ "$(echo $seen | wc -w)" -eq 3 ] && break
    sleep 0.25
  done
  [ "$(echo $seen | wc -w)" -eq 3 ] || fail "$how: the show did not keep changing its pictures (saw:$seen)"
  start=$(now_ms)
  if [ $how = Esc ]; then xdotool key Escape; else kill -TERM $show; fi
  wait_for 10 ended $show || fail "$how did not end the show"
  took=$(( $(now_ms) - start ))
  echo "$how ended the show of a 400-picture page after $took ms"
  # A second on a quiet machine; the bound leaves room for a busy one.
  [ $took -le 2500 ] || fail "$how took $took ms to end the show"
  set +e; wait $show; rc=$?; set -e
  [ $rc -eq 0 ] || fail "$how: the show ended with $rc"
  working_folder_empty
done
remembered=$(grep -c '^".*\.bmp"=dword:00000001' "$registry" || true)
[ "$remembered" -ge 100 ] || fail "the registry remembers $remembered of the page's pictures"
echo "400-picture page end to end: ok ($remembered pictures remembered)"
