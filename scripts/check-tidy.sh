#!/usr/bin/env bash
# Runs clang-tidy (checks and naming rules in .clang-tidy, the VST 2 layer's own spellings in
# vst2/.clang-tidy) over every hand-written .cpp file and fails on any finding. Files
# written by a generator (first line "// GENERATED") and the build folder are left out.
# Each file is checked with the compile command of the build that compiles it: the release
# preset for most, the fuzz preset for the fuzz target, the 64-bit Windows preset for the
# Windows-only sources (checked with mingw's headers). The presets are only configured
# here, nothing is built. Findings in headers are reported for the project's own folders.
#   check-tidy.sh                 check every file, on all cores (PLINKWELL_TIDY_JOBS overrides)
#   check-tidy.sh FILE...         check only these files
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${PLINKWELL_TIDY_JOBS:-$(nproc)}

# The compile commands of the three builds (CMakeLists.txt exports compile_commands.json).
for preset in release fuzz windows-x64; do
    cmake --preset "$preset" > /dev/null
done

if [ $# -gt 0 ]; then
    candidates=("$@")
else
    mapfile -t candidates < <(git ls-files '*.cpp')
fi
files=()
for file in "${candidates[@]}"; do
    case $file in build/*) continue ;; esac
    head -n 1 "$file" | grep -q '^// GENERATED' || files+=("$file")
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# mingw's C++ headers, which clang does not find by itself for the mingw target (its C
# headers and the compiler's intrinsics clang finds or brings itself).
mingw_cxx=$(grep -m 1 -o '"command": "[^ ]*' build/windows-x64/compile_commands.json |
    sed 's/"command": "//')
echo | "$mingw_cxx" -xc++ -E -v - 2>&1 | sed -n '/#include <\.\.\.>/,/^End/p' |
    sed -n 's|^ \(.*/c++.*\)$|--extra-arg=-isystem\1|p' > "$work/windows-args"

# Which build compiles each file; a file that no build compiles is a failure, so that a new
# source cannot slip past the check.
in_build() { grep -qF "\"file\": \"$root/$2\"" "build/$1/compile_commands.json"; }
unknown=0
for file in "${files[@]}"; do
    if in_build release "$file"; then
        echo "release $file"
    elif in_build fuzz "$file"; then
        echo "fuzz $file"
    elif in_build windows-x64 "$file"; then
        echo "windows-x64 $file"
    else
        echo "clang-tidy: no build compiles $file" >&2
        unknown=1
    fi
done > "$work/list"
[ "$unknown" -eq 0 ] || exit 1

folders=$(git ls-files '*.h' | sed -n 's|/.*||p' | sort -u | paste -sd '|')
header_filter="^$root/($folders)/"

# One file, its findings into a log of its own; a file with findings leaves a mark beside it.
check_one() {
    local build=$1 file=$2 extra=()
    [ "$build" = windows-x64 ] && mapfile -t extra < "$work/windows-args"
    local log
    log="$work/$(echo "$file" | tr / _).log"
    clang-tidy -p "build/$build" --quiet --use-color=false --header-filter="$header_filter" \
        "${extra[@]}" "$file" > "$log" 2>&1 || touch "$log.failed"
}
export -f check_one
export work header_filter
xargs -P "$jobs" -L 1 bash -c 'check_one "$0" "$1"' < "$work/list"

failed=$(find "$work" -name '*.failed' | wc -l)
if [ "$failed" -gt 0 ]; then
    # A header's finding shows once for every file that includes it; each is printed once.
    for mark in "$work"/*.failed; do
        # A failure without a finding (clang-tidy itself broke) shows its whole log.
        grep -qE '^/.*: (warning|error): ' "${mark%.failed}" || cat "${mark%.failed}"
    done
    cat "$work"/*.log | grep -E '^/.*: (warning|error): ' | sed "s|^$root/||" | sort -u
    echo "clang-tidy: findings in $failed of ${#files[@]} files"
    exit 1
fi
echo "clang-tidy: ${#files[@]} files checked"
