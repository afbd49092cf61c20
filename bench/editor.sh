#!/usr/bin/env bash
# The editor's costs as a user's machine sees them, through the headless host on a private X server:
# - open: milliseconds from gui.set_parent until the editor's first frame is on screen (median of 5 opens);
# - idle: CPU share of one core used by the host's main thread (the editor's thread) over 5 s with the editor
#   open and nothing changing (audio keeps running on its own thread and is not counted).
# The fixture editor (one plain X11 window that draws nothing) runs the same way as the in-run baseline.
# The pointer rests where the server put it, the screen's centre, which lies inside a window of the
# product's default size: the idle figure includes an editor that watches a resting pointer.
# On a loaded machine single figures vary by a tenth of a percent: ROUNDS=n repeats the pair n times.
#
#   [ROUNDS=n] bash bench/editor.sh [build-dir]   (default build/dev; needs vireo-host, the plug-in, the fixture)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
host="$build/vireo-host"
source scripts/xvfb.sh >/dev/null

measure() { # label plugin
    local label=$1 plugin=$2 opens=() i
    for i in 1 2 3 4 5; do
        opens+=("$("$host" "$plugin" --gui --screenshot /dev/null --after 0 |
            sed -n 's/.*first frame \([0-9.]*\) ms.*/\1/p')")
    done
    local median
    median=$(printf '%s\n' "${opens[@]}" | sort -g | sed -n 3p)
    "$host" "$plugin" --gui --screenshot /dev/null --after 8000 >/dev/null &
    local pid=$!
    sleep 2
    local before after
    # The thread's time on a CPU in nanoseconds (schedstat), finer than the clock ticks of stat.
    before=$(awk '{print $1}' "/proc/$pid/task/$pid/schedstat")
    sleep 5
    after=$(awk '{print $1}' "/proc/$pid/task/$pid/schedstat")
    wait "$pid"
    local idle
    idle=$(awk -v t="$((after - before))" 'BEGIN { printf "%.2f", 100 * t / 5e9 }')
    printf '%-16s open %7s ms (median of 5)   idle %6s %% of one core\n' "$label" "$median" "$idle"
}
for _ in $(seq 1 "${ROUNDS:-1}"); do
    measure "fixture editor" "$build/tests/editorfixture.clap"
    measure "Vireo 2" "$build/Vireo 2.clap"
done
