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

# The feed tests download from a loopback HTTP server (127.0.0.1, a free
# port) that lives as long as this script, bounded in any case.
feed_out=$(mktemp)
python3 tests/support/feed_server.py --ignore-stdin --lifetime 1800 >"$feed_out" </dev/null &
feed_pid=$!
trap 'kill $feed_pid 2>/dev/null || true; rm -f "$feed_out"' EXIT
for _ in $(seq 1 100); do grep -q '^PORT ' "$feed_out" && break; sleep 0.1; done
export IMAGESAVER_FEED_SERVER="http://127.0.0.1:$(awk '/^PORT /{print $2}' "$feed_out")"

# The window tests need a display: a virtual one, 24 bits deep so that
# painted colours come back exactly. Wine starts inside it: a Wine server and
# desktop started without a display cannot create windows later.
xvfb-run -a -s "-screen 0 1280x1024x24" \
  bash -c 'source scripts/wine-env.sh && wine_start && ctest --preset windows-x64 -j2 &&
           "$WINE64" build/windows-x64/bench/windows/bench_step_pace_windows.exe'

# The 32-bit files are read, not run: manifest, resources, large address
# awareness, stripped, the decoder's exports.
if [ -d build/windows-x86 ]; then
  ctest --test-dir build/windows-x86 -R '^windows_shipped_files$' --output-on-failure
fi

scripts/check-frames.sh
