#!/usr/bin/env bash
# Fails when a C++ source file differs from what clang-format makes of it (the rules are in
# .clang-format). Files written by a generator (their first line starts "// GENERATED") are
# left as their generator writes them; hand-kept tables are fenced with "clang-format off".
#   check-format.sh         check every file
#   check-format.sh --fix   rewrite the files in place
set -euo pipefail
cd "$(dirname "$0")/.."

mode=(--dry-run -Werror)
[ "${1:-}" = --fix ] && mode=(-i)

files=()
while IFS= read -r file; do
    head -n 1 "$file" | grep -q '^// GENERATED' || files+=("$file")
done < <(git ls-files '*.cpp' '*.h')

clang-format --style=file "${mode[@]}" "${files[@]}"
echo "clang-format: ${#files[@]} files checked"
