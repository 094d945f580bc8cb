#!/usr/bin/env bash
# Sets up, builds and runs every test: once in a normal build (build/), once built by clang
# (build-clang/, benchmarks off), once under ASan+UBSan (build-asan/, benchmarks off), and the
# plug-in shell's tests (label "shell") and the sound mixer's under TSan (build-tsan/), then the
# web player (build-web/) in headless Chromium. Prints
# ctest's summary line for each; fails when any test fails.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
status=0
summaries=()

run_suite() {
    local name=$1 dir=$2
    shift 2
    if ! scripts/build.sh "$dir" "$@"; then
        summaries+=("$name: build failed")
        status=1
        return
    fi
    local log="$dir/ctest.log"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" -LE web ${CTEST_ARGS:-} 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    local line
    line=$(grep -E 'tests passed|tests failed' "$log" | tail -n 1)
    summaries+=("$name: ${line:-no summary (ctest exit $rc)}")
    [ "$rc" -ne 0 ] && status=1
}

run_suite "normal" build
# The second compiler sees other warnings and other undefined behaviour; a plain build is enough.
CC=clang CXX=clang++ run_suite "clang" build-clang -DSWF_BUILD_BENCH=OFF
# Leaks are reported by ASan at exit of each test process.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
run_suite "asan+ubsan" build-asan -DSWF_SANITIZE=address,undefined -DSWF_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Debug
CTEST_ARGS="-L shell" run_suite "tsan (shell)" build-tsan -DSWF_SANITIZE=thread \
    -DSWF_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
# The mixer and the audio output: a player thread starting sounds, an audio thread mixing them.
CTEST_ARGS='-R ^(Mixer|SoundOutput|SoundStream|Audio|AudioUnderruns|SdlAudio|Mp3Sound)\.' \
    run_suite "tsan (sound)" build-tsan -DSWF_SANITIZE=thread -DSWF_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Debug

# The web player: the engine built for WebAssembly into build-web/ (its libraries cached there),
# then the browser tests (label "web") of the normal build in headless Chromium.
if scripts/web.sh > build/web.log 2>&1; then
    ctest --test-dir build --output-on-failure -L web 2>&1 | tee build/ctest-web.log
    rc=${PIPESTATUS[0]}
    line=$(grep -E 'tests passed|tests failed' build/ctest-web.log | tail -n 1)
    summaries+=("web: ${line:-no summary (ctest exit $rc)}")
    [ "$rc" -ne 0 ] && status=1
else
    tail -n 40 build/web.log
    summaries+=("web: build failed (build/web.log)")
    status=1
fi

echo
for s in "${summaries[@]}"; do echo "$s"; done
exit $status
