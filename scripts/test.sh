#!/usr/bin/env bash
# Sets everything up, checks the formatting and runs clang-tidy's checks and naming rules
# (scripts/check-tidy.sh, docs/conventions.md), then builds and runs the whole test suite three
# times: a g++ release build (warnings are errors, benchmarks compiled so that they cannot
# rot), a clang++ build under AddressSanitizer and UndefinedBehaviorSanitizer, and a clang++
# build under ThreadSanitizer, where the tests that run several threads at once (the
# editor's, the X server's, the host's audio and user-interface threads against the
# module) show that no value is shared unsafely. Then the Windows DLL's cross-builds and
# their tests under wine (scripts/test-windows.sh). Last, the libFuzzer target runs for a
# fixed time (60 s, 20 s on two cores or fewer; PLINKWELL_FUZZ_SECONDS overrides).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
bash scripts/check-format.sh
bash scripts/check-tidy.sh

jobs=$(nproc)
for preset in release sanitize tsan; do
    echo "== $preset"
    cmake --preset "$preset" > /dev/null
    cmake --build --preset "$preset" --parallel "$jobs"
    ctest --preset "$preset" --parallel "$jobs"
done
bash scripts/test-windows.sh

# The fuzz target: random host scripts (parameter values, chunks, event lists, block sizes,
# sample rates) against the built module for a fixed time, starting from the committed
# seeds; new inputs go to a corpus inside the build folder. Any sanitizer report, NaN or
# infinite sample, or output far louder than on a fresh instance fails the run and leaves
# the input in build/fuzz/artifacts/.
echo "== fuzz"
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz --parallel "$jobs"
fuzz_seconds=${PLINKWELL_FUZZ_SECONDS:-$([ "$jobs" -le 2 ] && echo 20 || echo 60)}
mkdir -p build/fuzz/corpus build/fuzz/artifacts
build/fuzz/fuzz/instrument_fuzzer -max_total_time="$fuzz_seconds" -len_control=0 -max_len=1024 \
    -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/ build/fuzz/corpus fuzz/seeds
