#!/usr/bin/env bash
# The editor's costs as a user's machine sees them, through the headless host on a private X server:
# - open: milliseconds from gui.set_parent until the editor's first frame is on screen (median of 5 opens);
# - idle: CPU share of one core used by the host's main thread (the editor's thread) over 5 s with the editor
#   open and nothing changing (audio keeps running on its own thread and is not counted).
# - busy (the product only): the same share over 10 s at Medium, scale 1, while noise plays through the
#   plug-in, so the analyser shows two live spectra at 25 frames a second and the meter moves.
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

# The editor thread's share of one core over a number of seconds, in percent: thread-time pid seconds.
share() {
    local pid=$1 seconds=$2 before after
    # The thread's time on a CPU in nanoseconds (schedstat), finer than the clock ticks of stat.
    before=$(awk '{print $1}' "/proc/$pid/task/$pid/schedstat")
    sleep "$seconds"
    after=$(awk '{print $1}' "/proc/$pid/task/$pid/schedstat")
    awk -v t="$((after - before))" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / (s * 1e9) }'
}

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
    local idle
    idle=$(share "$pid" 5)
    wait "$pid"
    printf '%-16s open %7s ms (median of 5)   idle %6s %% of one core\n' "$label" "$median" "$idle"
}

busy() { # plugin
    "$host" "$1" --gui --size medium --scale 1 --signal noise --screenshot /dev/null --after 14000 >/dev/null &
    local pid=$!
    sleep 3
    local share10
    share10=$(share "$pid" 10)
    wait "$pid"
    printf '%-16s busy %6s %% of one core (analyser and meter running, Medium at scale 1, 10 s)\n' \
        "Vireo 2" "$share10"
}
for _ in $(seq 1 "${ROUNDS:-1}"); do
    measure "fixture editor" "$build/tests/editorfixture.clap"
    measure "Vireo 2" "$build/Vireo 2.clap"
    busy "$build/Vireo 2.clap"
done
