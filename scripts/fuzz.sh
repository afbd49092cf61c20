#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each for FUZZ_SECONDS seconds (default 60), starting from a copy of its seed corpus in
# fuzz/corpus/<target>. Inputs that crash are kept in build/fuzz/findings/<target>/; the script fails
# when any target found one. FUZZ_TARGETS limits the run to some targets (space-separated names).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
dir=build/fuzz

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVIREO_FUZZ=ON -DVIREO_TESTS=OFF -DVIREO_BENCH=OFF -DVIREO_SANITIZE=address,undefined >/dev/null
cmake --build "$dir" --target fuzz_all

targets=${FUZZ_TARGETS:-$(cd fuzz/corpus && ls)}
failed=0
for name in $targets; do
    corpus="$dir/corpus/$name"
    findings="$dir/findings/$name"
    mkdir -p "$corpus" "$findings"
    cp -n fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
    echo "== $name: ${seconds}s"
    if ! "$dir/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$corpus"; then
        echo "== $name: finding kept in $findings" >&2
        failed=1
    fi
done
exit $failed
