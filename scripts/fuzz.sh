#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded number
# of executions over its seed corpus (fuzz/corpus/<target>/). The random
# seed is fixed so that a CI run is repeatable; FUZZ_SEED=0 picks a new one
# each run, and FUZZ_RUNS raises the count for a longer local search.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${FUZZ_RUNS:-20000}"
seed="${FUZZ_SEED:-1}"
cmake --preset linux-fuzz >/dev/null
cmake --build --preset linux-fuzz
shopt -s nullglob
for bin in build/linux-fuzz/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  corpus="fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "== $name ($runs runs)"
  "$bin" -seed="$seed" -runs="$runs" -max_len=65536 -rss_limit_mb=2048 -timeout=10 "$work" 2>&1 | tail -3
  rm -rf "$work"
done
