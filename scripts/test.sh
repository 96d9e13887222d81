#!/usr/bin/env bash
# Sets everything up, checks the formatting, then builds and runs the whole test suite three
# times: a g++ release build (warnings are errors, benchmarks compiled so that they cannot
# rot), a clang++ build under AddressSanitizer and UndefinedBehaviorSanitizer, and a clang++
# build under ThreadSanitizer, where the tests that run several threads at once (the
# editor's, the X server's, the host's audio and user-interface threads against the
# module) show that no value is shared unsafely. Then the Windows DLL's cross-builds and
# their tests under wine (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
bash scripts/check-format.sh

jobs=$(nproc)
for preset in release sanitize tsan; do
    echo "== $preset"
    cmake --preset "$preset" > /dev/null
    cmake --build --preset "$preset" --parallel "$jobs"
    ctest --preset "$preset" --parallel "$jobs"
done
bash scripts/test-windows.sh
