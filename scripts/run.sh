#!/usr/bin/env bash
# Sets everything up, builds everything (the plug-in lands in build/release/Plinkwell.so)
# and runs the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh main

cmake --preset release > /dev/null
cmake --build --preset release --parallel "$(nproc)"
for benchmark in build/release/bench/*_bench; do
    echo "== $(basename "$benchmark")"
    "$benchmark"
done
