#!/usr/bin/env bash
# Installs what the tests need, builds the engine (preset "linux") and runs
# the whole test suite.
# Usage: scripts/test.sh [preset]    (default: linux; also linux-asan)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-linux}"
scripts/install-deps.sh --tests
if [ "$preset" = linux-asan ]; then
  # Process-long allocations inside system libraries are not leaks of ours.
  export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
fi
# The tests are built even where scripts/demo.sh configured the folder
# without them (before their packages were installed).
options=(-DIMAGESAVER_TESTS=ON)
[ "$preset" != linux ] || options+=(-DIMAGESAVER_BENCH=ON)
cmake --preset "$preset" "${options[@]}" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j2
