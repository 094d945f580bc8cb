#!/usr/bin/env bash
# Runs every file of the real-file corpus through the tools of a build (default build-asan/, an
# ASan+UBSan build): swfinfo --json, swfinfo --timeline --json, and swfrender of the first,
# middle and last frame. A crash, a sanitizer report or a hang (over 60 s) counts as a failure;
# a refusal (exit status 1, e.g. a compressed movie) does not.
#   scripts/corpus.sh [BUILD_DIR] [CORPUS_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
corpus=${2:-${SWF_CORPUS:-../shared/corpus}}
[ -d "$corpus" ] || { echo "corpus: no folder $corpus"; exit 0; }
[ -x "$build/tools/swfinfo" ] || { echo "corpus: no tools in $build (build it first)"; exit 1; }
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
files=0 failures=0
check() {
    local what=$1 file=$2
    shift 2
    timeout 60 "$@" > "$out/stdout" 2> "$out/stderr"
    local rc=$?
    if [ $rc -gt 1 ] || grep -q -E 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$out/stderr"; then
        echo "corpus: FAIL ($what, status $rc): $file"
        grep -E 'ERROR|runtime error|SUMMARY' "$out/stderr" | head -5 | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}
while IFS= read -r -d '' f; do
    files=$((files + 1))
    check info "$f" "$build/tools/swfinfo" --json "$f"
    check timeline "$f" "$build/tools/swfinfo" --timeline --json "$f"
    count=$("$build/tools/swfinfo" --json "$f" 2>/dev/null | sed -n 's/.*"frameCount":\([0-9]*\).*/\1/p')
    [ -z "$count" ] && continue
    [ "$count" -lt 1 ] && count=1
    for frame in 0 $((count / 2)) $((count - 1)); do
        check "render $frame" "$f" "$build/tools/swfrender" "$f" -o "$out/frame.png" --frame "$frame"
    done
done < <(find "$corpus" -name '*.swf' -type f -print0 | sort -z)
echo "corpus: $files files, $failures failures"
[ $failures -eq 0 ]
