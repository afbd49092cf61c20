#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine for CMake and CTest (the toolchain's
# CMAKE_CROSSCOMPILING_EMULATOR): headless, quiet, and with the carriage returns of the Windows console
# taken out of what it prints, so whatever parses the output (GoogleTest discovery, CTest) sees plain
# lines. The program's exit status is kept.
#
# Under load Wine occasionally fails to start a program at all: it exits non-zero having printed
# nothing (every test program prints at least its banner). Such a launch is tried again, at most twice;
# a program that ran and failed is never repeated.
set -uo pipefail
export WINEDEBUG=${WINEDEBUG:--all}
export DISPLAY=${VIREO_WINE_DISPLAY:-}
# No desktop integration or browser/runtime installers for a prefix made on the fly.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml,winemenubuilder.exe="}
wine=${VIREO_WINE:-}
if [ -z "$wine" ]; then
    for candidate in /usr/lib/wine/wine64 "$(command -v wine64)" "$(command -v wine)"; do
        if [ -n "$candidate" ] && [ -x "$candidate" ]; then wine=$candidate; break; fi
    done
fi
out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
err=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -f "$out" "$err"' EXIT
status=0
for attempt in 1 2 3; do
    "$wine" "$@" >"$out" 2>"$err"
    status=$?
    if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ]; then break; fi
    echo "wine-run: $1 did not start (exit $status, no output; attempt $attempt)" >&2
    sleep 1
done
tr -d '\r' <"$err" >&2
tr -d '\r' <"$out"
exit "$status"
