#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each for FUZZ_SECONDS seconds (default 60), starting from a copy of its seed corpus in
# fuzz/corpus/<target>. FUZZ_JOBS targets run at the same time (default 1); each one's output goes to
# build/fuzz/logs/<target>.log. Inputs that crash are kept in build/fuzz/findings/<target>/; the script
# fails when any target found one. FUZZ_TARGETS limits the run to some targets (space-separated names).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
dir=build/fuzz

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVIREO_FUZZ=ON -DVIREO_TESTS=OFF -DVIREO_BENCH=OFF -DVIREO_SANITIZE=address,undefined >/dev/null
cmake --build "$dir" --target fuzz_all

targets=${FUZZ_TARGETS:-$(cd fuzz/corpus && ls)}
mkdir -p "$dir/logs"
rm -f "$dir"/logs/*.failed

run_target() { # name
    local name=$1 corpus="$dir/corpus/$1" findings="$dir/findings/$1" log="$dir/logs/$1.log"
    mkdir -p "$corpus" "$findings"
    cp -n fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
    if [ ! -x "$dir/fuzz/$name" ]; then
        echo "== $name: no such fuzz target" | tee "$log" >&2
        touch "$dir/logs/$name.failed"
        return
    fi
    if "$dir/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1; then
        echo "== $name: ${seconds}s, $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" |
            grep -o '[0-9]*$') runs, no finding"
    else
        touch "$dir/logs/$name.failed"
        echo "== $name: finding kept in $findings; the end of its log:" >&2
        tail -n 40 "$log" >&2
    fi
}

running=0
for name in $targets; do
    run_target "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

failed=0
for name in $targets; do
    [ -e "$dir/logs/$name.failed" ] && failed=1
done
exit $failed
