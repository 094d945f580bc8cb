#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan+UBSan, libFuzzer) into build-fuzz/ and runs each for
# SECONDS (default 60) on all cores, with the generated seed corpus, the crashers of
# tests/crashers/, ../shared/corpus when it is present, and the dictionary. Prints executions,
# coverage and findings per target.
#   scripts/fuzz.sh [SECONDS] [TARGET...]    (FUZZ_JOBS=N to use fewer cores)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_movie fuzz_shape fuzz_bitmap fuzz_font fuzz_fills fuzz_sound)
scripts/setup.sh
CC=clang CXX=clang++ scripts/build.sh build-fuzz -DSWF_FUZZ=ON -DSWF_SANITIZE=address,undefined \
    -DSWF_BUILD_TESTS=OFF -DSWF_BUILD_BENCH=OFF -DSWF_SDL=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo

work=fuzz/corpus-work
seeds=$work/seeds
rm -rf "$seeds"
build-fuzz/fuzz/make_seeds "$seeds" > /dev/null
shared=../shared/corpus
jobs=${FUZZ_JOBS:-$(nproc)}

for t in "${targets[@]}"; do
    corpus=$work/$t
    findings=$work/findings/$t
    mkdir -p "$corpus" "$findings"
    extra=()
    [ -d "$seeds/$t" ] && extra+=("$seeds/$t")
    [ -d "tests/crashers/$t" ] && extra+=("tests/crashers/$t")
    [ "$t" = fuzz_movie ] && [ -d "$shared" ] && extra+=("$shared")
    dict=fuzz/swf.dict
    log=$work/$t.log
    echo "fuzz: $t for ${seconds}s on $jobs jobs"
    # -close_fd_mask=1 silences the engine's diagnostics on stdout.
    build-fuzz/fuzz/"$t" "$corpus" "${extra[@]}" -dict="$dict" -max_total_time="$seconds" \
        -jobs="$jobs" -workers="$jobs" -close_fd_mask=1 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/" -print_final_stats=1 > "$log" 2>&1 || true
    execs=$(grep -h 'stat::number_of_executed_units' fuzz-*.log 2>/dev/null \
        | awk '{s += $2} END {print s + 0}')
    cov=$(grep -h -o 'cov: [0-9]*' fuzz-*.log 2>/dev/null | awk '{if ($2 > m) m = $2} END {print m + 0}')
    count=$(find "$findings" -type f | wc -l)
    echo "fuzz: $t: $execs executions, coverage $cov edges, $count findings in $findings"
    find "$findings" -type f | sed 's/^/  /'
    mkdir -p "$work/logs/$t"
    mv fuzz-*.log "$work/logs/$t/" 2>/dev/null || true
done
