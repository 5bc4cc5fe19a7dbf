#!/usr/bin/env bash
# Builds the engine (preset "linux") and runs the whole test suite.
# Usage: scripts/test.sh [preset]    (default: linux; also linux-asan)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-linux}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j2
