#!/usr/bin/env bash
# Cross-builds both Windows presets (tests included), runs the 64-bit suite
# under Wine (unit tests, the Win32 backend's tests and the end-to-end
# checks of the show and the settings dialog), then the frame check: the
# Windows and Linux builds must render identical transition frames.
# 32-bit programs cannot run on this kernel, so the windows-x86 build is
# compiled only.
# Usage: scripts/test-windows.sh [--no-x86]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-env.sh

presets=(windows-x86 windows-x64)
if [ "${1:-}" = "--no-x86" ]; then presets=(windows-x64); fi
for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"${IMAGESAVER_JOBS:-2}"
done

# The window tests need a display: a virtual one, 24 bits deep so that
# painted colours come back exactly. Wine starts inside it: a Wine server and
# desktop started without a display cannot create windows later.
xvfb-run -a -s "-screen 0 1280x1024x24" \
  bash -c 'source scripts/wine-env.sh && wine_start && ctest --preset windows-x64 -j2'

scripts/check-frames.sh
