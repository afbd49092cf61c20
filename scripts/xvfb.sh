#!/usr/bin/env bash
# A private X server for the tests that need a display (editor windows, screenshots, scripted input).
#
#   source scripts/xvfb.sh        starts Xvfb, exports DISPLAY, and stops the server when the shell exits
#   scripts/xvfb.sh COMMAND...    runs one command with the display, then stops the server
#
# The server picks a free display number itself (-displayfd) and reports it once it accepts clients, so
# several runs can share a machine. Screen: 1920 x 1200 at 24 bits, no TCP listener, no reset.

vireo_start_xvfb() {
    if ! command -v Xvfb >/dev/null; then
        echo "xvfb.sh: Xvfb is not installed (scripts/setup.sh installs it)" >&2
        return 1
    fi
    local ready
    ready=$(mktemp)
    # -noreset: the server would otherwise reset whenever its last client leaves, refusing the next one
    # for a moment (tests open and close many connections).
    Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1920x1200x24 3>"$ready" >/dev/null 2>&1 &
    VIREO_XVFB_PID=$!
    # The display number arrives on the descriptor when the server is ready (give it up to 10 s).
    local i
    for i in $(seq 1 100); do
        if [ -s "$ready" ] && grep -q '^[0-9][0-9]*$' "$ready"; then break; fi
        if ! kill -0 "$VIREO_XVFB_PID" 2>/dev/null; then break; fi
        sleep 0.1
    done
    if ! grep -q '^[0-9][0-9]*$' "$ready"; then
        echo "xvfb.sh: Xvfb did not start" >&2
        kill "$VIREO_XVFB_PID" 2>/dev/null
        rm -f "$ready"
        return 1
    fi
    export DISPLAY=":$(head -n1 "$ready")"
    rm -f "$ready"
    trap vireo_stop_xvfb EXIT
    echo "xvfb.sh: Xvfb on $DISPLAY (pid $VIREO_XVFB_PID)" >&2
}

vireo_stop_xvfb() {
    if [ -n "${VIREO_XVFB_PID:-}" ]; then
        kill "$VIREO_XVFB_PID" 2>/dev/null
        wait "$VIREO_XVFB_PID" 2>/dev/null
        VIREO_XVFB_PID=
    fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    vireo_start_xvfb
    "$@"
else
    vireo_start_xvfb
fi
