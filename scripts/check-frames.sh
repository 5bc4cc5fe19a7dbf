#!/usr/bin/env bash
# The frame check: the Windows build (saverkit.exe under Wine) and the Linux
# build (saverkit) render the same transitions from the same pictures, and
# every frame must hold the same pixels on both. A spread of styles over the
# whole catalogue is run from start to end, forwards and backwards, with
# several random seeds.
# Usage: scripts/check-frames.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-env.sh

# Both tools are brought up to date first (presets "linux" and "windows-x64");
# LINUX_KIT and WINDOWS_KIT name other builds instead.
if [ -z "${LINUX_KIT:-}" ]; then
  cmake --preset linux >/dev/null
  cmake --build --preset linux --target saverkit -j"${IMAGESAVER_JOBS:-2}" >/dev/null
  LINUX_KIT=build/linux/tools/saverkit/saverkit
fi
if [ -z "${WINDOWS_KIT:-}" ]; then
  cmake --preset windows-x64 >/dev/null
  cmake --build --preset windows-x64 --target saverkit -j"${IMAGESAVER_JOBS:-2}" >/dev/null
  WINDOWS_KIT=build/windows-x64/tools/saverkit/saverkit.exe
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/imagesaver-frames.XXXXXX")
wine_start
trap 'wine_stop; rm -rf "$work"' EXIT

python3 scripts/png-pixels.py make-inputs "$work"

checked=0
failed=0
# STYLES="1 2 3" checks other styles.
STYLES=${STYLES:-"1 5 7 13 16 22 33 47 58 61 76 84 90 104 116 118 120 122 127 128 131 133 142 151 153 160 164 169 172"}
for style in $STYLES; do
  seed=$(( (style * 7919) % 65536 ))
  extra=()
  if [ $((style % 3)) -eq 0 ]; then extra=(--reverse); fi
  args=(--style "$style" --size 160x120 --step 9 --seed "$seed" --picture-seed $((seed + 1)) "${extra[@]}")
  mkdir -p "$work/lin-$style" "$work/win-$style"
  "$LINUX_KIT" render "${args[@]}" --from "$work/old.png" --to "$work/new.png" --frames "$work/lin-$style"
  "$WINE64" "$WINDOWS_KIT" render "${args[@]}" --from "$(winpath "$work/old.png")" \
    --to "$(winpath "$work/new.png")" --frames "$(winpath "$work/win-$style")"
  for frame in "$work/lin-$style"/*.png; do
    name=$(basename "$frame")
    checked=$((checked + 1))
    if [ ! -f "$work/win-$style/$name" ]; then
      echo "style $style: $name missing from the Windows run"
      failed=$((failed + 1))
    elif ! out=$(python3 scripts/png-pixels.py same "$frame" "$work/win-$style/$name"); then
      echo "style $style ${extra[*]} seed $seed: $name: $out"
      failed=$((failed + 1))
    fi
  done
  extraWin=$(comm -13 <(ls "$work/lin-$style") <(ls "$work/win-$style") | wc -l)
  if [ "$extraWin" -ne 0 ]; then
    echo "style $style: the Windows run wrote $extraWin frames the Linux run did not"
    failed=$((failed + 1))
  fi
done

echo "frame check: $checked frames compared, $failed differences"
[ "$failed" -eq 0 ]
