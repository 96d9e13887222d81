#!/usr/bin/env bash
# Cross-builds Plinkwell.dll and the Windows test programs with mingw-w64 and runs them under
# wine: the 32-bit build (the DLL Windows hosts load) and the 64-bit one. Each build folder
# gets a fresh private wine prefix once per run. Called by scripts/test.sh after the
# Linux builds; prints how long each part took.
#   test-windows.sh [windows-x86|windows-x64]...   (both when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(windows-x86 windows-x64)
jobs=$(nproc)

# The Windows tests compare the DLL with the Linux release build: its module and host
# report (tests/windows/CompareHostReports.sh) and its headless editor picture
# (tests/win32/EditorWindowTests.cmake). Built here when this script runs on its own (after
# scripts/test.sh they are up to date already, and this costs nothing).
echo "== the Linux pieces the Windows tests compare with"
cmake --preset release > /dev/null
cmake --build --preset release --parallel "$jobs" --target Plinkwell plinkwell-host-report editor_snapshot
for preset in "${presets[@]}"; do
    echo "== $preset"
    start=$SECONDS
    cmake --preset "$preset" > /dev/null
    cmake --build --preset "$preset" --parallel "$jobs"
    built=$SECONDS
    rm -rf "build/$preset/wine-prefix" "build/$preset/wine-prefix-display"
    ctest --preset "$preset" --parallel "$jobs"
    echo "$preset: build $((built - start)) s, tests under wine $((SECONDS - built)) s"
done
