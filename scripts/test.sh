#!/usr/bin/env bash
# Builds and runs every test: the main suite, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the concurrency tests under ThreadSanitizer, the fuzz targets, and the
# Windows x64 build under Wine (VIREO_WINDOWS=0 leaves that out). With VIREO_QUICK=1 only the main suite runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

run_suite() { # build-dir ctest-args...
    local dir=$1; shift
    (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 "$@")
}

cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/ci
# The main suite runs with a private X server: the editor tests (names containing "Gui") need a display.
source scripts/xvfb.sh
run_suite build/ci

if [ "${VIREO_QUICK:-0}" != 1 ]; then
    cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIREO_BENCH=OFF \
        -DVIREO_SANITIZE=address,undefined >/dev/null
    cmake --build build/asan
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_suite build/asan -E Slow -LE display

    cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIREO_BENCH=OFF \
        -DVIREO_SANITIZE=thread >/dev/null
    # Only the programs that hold concurrency tests (and the plug-in they load) are built here.
    cmake --build build/tsan --target vireo_clap platform_tests framework_tests dsp_tests analysis_tests \
        product_tests host_tests gui_tests
    TSAN_OPTIONS=halt_on_error=1 run_suite build/tsan -R 'Concurrency'

    # Fuzzing: every libFuzzer target for 60 s under ASan/UBSan, two at a time; a finding fails CI.
    FUZZ_SECONDS=60 FUZZ_JOBS=2 bash scripts/fuzz.sh
fi

# The Windows x64 build under Wine (scripts/windows.sh); VIREO_WINDOWS=0 leaves it out.
if [ "${VIREO_QUICK:-0}" != 1 ] && [ "${VIREO_WINDOWS:-1}" != 0 ]; then
    bash scripts/windows.sh
fi
