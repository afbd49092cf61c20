#!/usr/bin/env bash
# The Windows x64 stage: cross-builds the plug-in, the headless host and the tests with mingw-w64
# (Release, no benchmarks or fuzz targets), checks the plug-in's export and import tables, and runs the
# tests under Wine in a fresh temporary prefix (headless, WINEDEBUG=-all).
#
#   bash scripts/windows.sh            # everything
#   VIREO_WINDOWS_BUILD=build/w bash scripts/windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
VIREO_WINDOWS=1 bash scripts/setup.sh
build=${VIREO_WINDOWS_BUILD:-build/windows}
jobs=$(nproc)

# A prefix of its own for every run: the registry and the per-user folders start empty, and nothing
# reaches a real profile. The product's registry tests only run in such a scratch profile.
export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/vireo-wine.XXXXXX")
export WINEDEBUG=-all WINEARCH=win64 VIREO_SCRATCH_PROFILE=1
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# One server kept up between the many short test programs, then the prefix made (~7 s).
wineserver -p >/dev/null 2>&1 || true
DISPLAY= wineboot -i >/dev/null 2>&1 || true

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DVIREO_BENCH=OFF -DVIREO_FUZZ=OFF >/dev/null
cmake --build "$build" -j "$jobs"

# The plug-in exports clap_entry alone and imports only from the system's own libraries.
module="$build/Vireo 2.clap"
table=$(x86_64-w64-mingw32-objdump -p "$module")
exports=$(printf '%s\n' "$table" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s+\[' |
    sed -E 's/^\s+\[\s*[0-9]+\]\s+//' | sort -u)
if [ "$exports" != "clap_entry" ]; then
    echo "windows: the plug-in exports '$exports' instead of clap_entry alone" >&2
    exit 1
fi
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|version|msvcrt|ws2_32|comdlg32|winmm|uuid|shlwapi|ucrtbase|api-ms-win-.*)\.dll$'
while read -r dll; do
    if ! printf '%s\n' "${dll,,}" | grep -Eq "$system_dlls"; then
        echo "windows: the plug-in needs $dll, which is not part of the system" >&2
        exit 1
    fi
done < <(printf '%s\n' "$table" | sed -n 's/^\s*DLL Name: //p')
echo "windows: $module exports clap_entry alone; imports: $(printf '%s\n' "$table" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')"

# Tests that cannot apply on Windows, each with its reason:
skipped=(
    # The per-user settings file: Windows keeps the settings in the registry, which
    # tests/platform/windows/RegistrySettingsTest.cpp checks the same way.
    '^VireoSettings_\.'
    # They move the per-user folders through the XDG variables, which Windows does not read (its folders
    # are the shell's known folders), or expect the Linux form of the default preset folder. On Windows
    # ProductRegistry_.AFreshAccountGetsTheFactoryPresetsInDocumentsAndTheMidiMapInTheRoamingFolder checks
    # the same in the known folders: first start, program changes and the user's MIDI map.
    '^Settings_\.AFreshStoreGivesTheDefaults' '^Settings_\.APresetFolderThatNoLongerExists'
    '^ModuleMapping\.TheFirstInstanceLoadsTheUserMap' '^VireoPresetLibrary_\.' '^ClapProgramChangeEndToEnd\.'
    '^ClapPresetDiscoveryEndToEnd\.AFirstCrawlInstallsTheFactoryPresetsOnce'
    # The editor's window tests: Windows offers no editor yet (its window layer comes later), and they keep
    # per-user state (layout, analyser defaults, learnt controllers) that every test program of the prefix
    # shares; on Linux each has a home of its own. (Run beside the others, their analyser edits became the
    # user's defaults, and new instances of other programs started from them: "Analyzer Resolution" at 3.)
    # The toolkit's tests (gui_tests) do run here.
    '^Window_\.' '^ControlChangeManager_\.'
    # The published layout table is the LP64 one: an X11 window id (unsigned long) has 4 bytes on Windows.
    '^ClapAbi\.EveryRecordAndFieldMatchesThePublishedLayout'
    # It writes FLAC; the Windows host writes WAV only (no libsndfile for the cross build).
    '^HostCommandTest\.MonoFileInputSelectsTheMonoConfiguration'
    # They run the build machine's preset-map compiler through a POSIX shell command line.
    '^PresetMapCompilerTest\.'
    # The ELF symbol and dependency checks; the PE tables are checked above.
    '^ModuleExport'
)
exclude=$(IFS='|'; echo "${skipped[*]}")
# The MIDI learn tests keep what they learn in the user's MIDI map, which on Windows is the prefix's one
# roaming folder for every test program (the XDG variables that give each test its own home on Linux are
# not read): a learnt controller would reach other tests' instances. They run alone, after the rest, in
# their own order. The product's registry tests rebuild the Software\Morvek key that every plug-in instance
# writes and remove the profile's Morvek folders: they run alone, last.
midi='^VireoMidi\.'
# The editor embedding's tests set the user's fixed editor scale, which the prefix's registry shares with
# every other test program of the suite (a test asking for the host's scale then finds it fixed): alone.
scale='^ClapPluginEditor_\.'
serial='^ProductRegistry_\.'
# One Wine desktop for the whole run. Wine starts its desktop process for the first program that asks
# for a window, and it takes about 10 s to become ready here (headless); it stops a few seconds after the
# last program has gone. Programs that ask at the same moment each start one, and may wait those 10 s and
# still get no window (a test's message-only window failed so). So the desktop is made before the tests:
# a waiting program of the prefix starts it and holds it to the end (cleanup's wineserver -k ends it),
# and one short program that asks for the desktop waits until it is ready.
# The same Wine as scripts/wine-run.sh, which runs the tests.
wine=${VIREO_WINE:-/usr/lib/wine/wine64}
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
DISPLAY= "$wine" notepad.exe </dev/null >/dev/null 2>&1 &
desktop_started() {
    local pid
    for pid in $(pgrep -f 'explorer.exe /desktop'); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
    done
    return 1
}
for _ in $(seq 120); do desktop_started && break; sleep 0.5; done
desktop_started || echo "windows: no Wine desktop after 60 s; the tests start without one" >&2
DISPLAY= timeout 120 "$wine" rundll32.exe user32.dll,GetDesktopWindow >/dev/null 2>&1 || true

(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600 -E "$exclude|$midi|$scale|$serial")
(cd "$build" && ctest --output-on-failure --timeout 600 -R "$midi")
(cd "$build" && ctest --output-on-failure --timeout 600 -R "$scale")
(cd "$build" && ctest --output-on-failure --timeout 600 -R "$serial")
