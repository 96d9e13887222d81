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
# otherwise (as in the 32-bit build); on an AVX2 machine, the SSE2 figures too.
if grep -qw avx2 /proc/cpuinfo 2>/dev/null; then
    echo "== instrument_bench with the bodies held to SSE2 (PLINKWELL_LANES=sse2)"
    PLINKWELL_LANES=sse2 build/release/bench/instrument_bench \
        --benchmark_filter='Plinkwell/.*(voices:8|of-8-sounding)'
fi
