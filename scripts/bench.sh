#!/usr/bin/env bash
# Sets everything up (the benchmarks compare against a peer instrument from Debian's
# packages), builds the release preset and runs every benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh main

cmake --preset release > /dev/null
cmake --build --preset release --parallel "$(nproc)"
for benchmark in build/release/bench/*_bench; do
    echo "== $(basename "$benchmark")"
    "$benchmark"
done
