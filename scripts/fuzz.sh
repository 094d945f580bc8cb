#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan+UBSan, libFuzzer) into build-fuzz/ and runs each for
# SECONDS (default 60), with the generated seed corpus, the crashers of tests/crashers/,
# ../shared/corpus (for the movie target) when it is present, and the target's dictionary
# (fuzz/<name>.dict, else fuzz/swf.dict). Prints executions, coverage and findings per target and
# fails when a target found anything.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# FUZZ_JOBS=N      cores in all (default: all of them)
# FUZZ_PARALLEL=P  targets run at once, sharing the cores (default 1)
# FUZZ_SANITIZE=   sanitizers of the build (default address,undefined; "none" for a plain one)
# FUZZ_TIMEOUT=S   seconds one input may take before it counts as a hang; by default 2 s of a
#                  plain build scaled by how much slower the build's instrumentation makes it
# A run goes on after a hang or an out-of-memory input (it is kept with the findings), so that
# one slow input does not end the other jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
sanitize=${FUZZ_SANITIZE:-address,undefined}
scripts/setup.sh
san_args=()
slowdown=1
if [ "$sanitize" != none ]; then
    san_args=(-DSWF_SANITIZE="$sanitize")
    # Measured: the sanitized targets run 20 to 40 times slower than a plain build.
    slowdown=30
fi
CC=clang CXX=clang++ scripts/build.sh build-fuzz -DSWF_FUZZ=ON "${san_args[@]}" \
    -DSWF_BUILD_TESTS=OFF -DSWF_BUILD_BENCH=OFF -DSWF_SDL=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
timeout=${FUZZ_TIMEOUT:-$((2 * slowdown))}

work=fuzz/corpus-work
seeds=$work/seeds
rm -rf "$seeds"
build-fuzz/fuzz/make_seeds "$seeds" > /dev/null
shared=../shared/corpus
jobs=${FUZZ_JOBS:-$(nproc)}
parallel=${FUZZ_PARALLEL:-1}
[ "$parallel" -lt 1 ] && parallel=1
per=$((jobs / parallel))
[ "$per" -lt 1 ] && per=1

run_target() {
    local t=$1
    local corpus=$work/$t findings=$work/findings/$t log=$work/$t.log
    mkdir -p "$corpus" "$findings"
    local extra=()
    [ -d "$seeds/$t" ] && extra+=("$seeds/$t")
    [ -d "tests/crashers/$t" ] && extra+=("tests/crashers/$t")
    [ "$t" = fuzz_movie ] && [ -d "$shared" ] && extra+=("$shared")
    local dict=fuzz/${t#fuzz_}.dict
    [ -f "$dict" ] || dict=fuzz/swf.dict
    local before
    before=$(find "$findings" -type f | wc -l)
    # Fork mode keeps the run going after a hang (-ignore_timeouts) or an input that takes too
    # much memory (-ignore_ooms); crashes still end it. -close_fd_mask=1 silences the engine's
    # diagnostics on stdout.
    build-fuzz/fuzz/"$t" "$corpus" "${extra[@]}" -dict="$dict" -max_total_time="$seconds" \
        -fork="$per" -ignore_timeouts=1 -ignore_ooms=1 -close_fd_mask=1 -timeout="$timeout" \
        -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 > "$log" 2>&1 || true
    local execs cov count
    execs=$(grep -o '^#[0-9]*' "$log" | tr -d '#' | sort -n | tail -n 1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | awk '{if ($2 > m) m = $2} END {print m + 0}')
    count=$(find "$findings" -type f | wc -l)
    echo "fuzz: $t: ${seconds}s on $per jobs, ${execs:-0} executions, coverage $cov edges," \
        "$((count - before)) new findings in $findings"
    find "$findings" -type f -newer "$log.start" | sed 's/^/  /'
    [ "$count" -eq "$before" ]
}

status=0
running=0
pids=()
for t in "${targets[@]}"; do
    [ -x "build-fuzz/fuzz/$t" ] || { echo "fuzz: no target $t"; status=1; continue; }
    touch "$work/$t.log.start"
    echo "fuzz: $t for ${seconds}s on $per jobs (time-out ${timeout}s an input)"
    run_target "$t" &
    pids+=($!)
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait "${pids[0]}" || status=1
        pids=("${pids[@]:1}")
        running=$((running - 1))
    fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
