#!/usr/bin/env bash
# Builds the engine (preset "linux") and runs the whole test suite.
# Usage: scripts/test.sh [preset]    (default: linux; also linux-asan)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-linux}"
if [ "$preset" = linux-asan ]; then
  # Process-long allocations inside system libraries are not leaks of ours.
  export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j2
