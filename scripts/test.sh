#!/usr/bin/env bash
# Sets everything up, checks the formatting, then builds and runs the whole test suite twice: a g++ release
# build (warnings are errors, benchmarks compiled so that they cannot rot) and a clang++
# build under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
bash scripts/check-format.sh

jobs=$(nproc)
for preset in release sanitize; do
    echo "== $preset"
    cmake --preset "$preset" > /dev/null
    cmake --build --preset "$preset" --parallel "$jobs"
    ctest --preset "$preset" --parallel "$jobs"
done
