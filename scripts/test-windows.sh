#!/usr/bin/env bash
# Cross-builds both Windows presets (tests included) and runs the 64-bit
# suite under Wine. 32-bit programs cannot run on this kernel, so the
# windows-x86 build is compiled only.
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

wine_start
# The window tests need a display: a virtual one, 24 bits deep so that
# painted colours come back exactly.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset windows-x64 -j2
