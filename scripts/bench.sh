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
# The voices' bodies tick in AVX2 lanes where the processor has AVX2 and in SSE2 lanes
# otherwise (as in the 32-bit build); on an AVX2 machine instrument_bench adds the SSE2
# figures itself (rows Plinkwell-core-SSE2, the instrument's core linked into the benchmark).
