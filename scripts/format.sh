#!/usr/bin/env bash
# Formats every C and C++ file the repository tracks with the repository's .clang-format.
# With --check nothing is changed: the files that would change are listed and the status is 1.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format > /dev/null || { echo "format: clang-format is not installed"; exit 2; }
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
if [ "${1:-}" = "--check" ]; then
    bad=0
    for f in "${files[@]}"; do
        if ! clang-format --dry-run -Werror "$f" > /dev/null 2>&1; then
            echo "format: $f is not formatted"
            bad=1
        fi
    done
    exit $bad
fi
clang-format -i "${files[@]}"
