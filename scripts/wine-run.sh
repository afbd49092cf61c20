#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine for CMake and CTest (the toolchain's
# CMAKE_CROSSCOMPILING_EMULATOR): headless, quiet, and with the carriage returns of the Windows console
# taken out of what it prints, so whatever parses the output (GoogleTest discovery, CTest) sees plain
# lines. The program's exit status is kept.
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
"$wine" "$@" 2> >(tr -d '\r' >&2) | tr -d '\r'
exit "${PIPESTATUS[0]}"
