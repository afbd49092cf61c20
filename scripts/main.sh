#!/usr/bin/env bash
# Sets up, builds the shipped plug-in, installs it into ~/.clap and runs the headless host on a demo signal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVIREO_TESTS=OFF -DVIREO_BENCH=OFF >/dev/null
cmake --build build/release
mkdir -p "$HOME/.clap"
cp "build/release/Vireo 2.clap" "$HOME/.clap/"
# The embedded UI face's licence travels with the plug-in.
mkdir -p "$HOME/.clap/Vireo 2 Licences"
cp resources/fonts/Inter-LICENSE.txt "$HOME/.clap/Vireo 2 Licences/"
echo "installed: $HOME/.clap/Vireo 2.clap (font licence in $HOME/.clap/Vireo 2 Licences)"
mkdir -p out
./build/release/vireo-host "$HOME/.clap/Vireo 2.clap" --info --params 12 \
    --signal sweep --seconds 4 --rate 48000 --block 256 --channels 2 \
    --set "Band 1 State=Enabled" --set "Band 1 Shape=Bell" --set "Band 1 Slope=12 dB/oct" \
    --set "Band 1 Frequency=1k" --set "Band 1 Gain=+6 dB" --set "Band 1 Q=1" \
    --output out/demo.wav
echo "wrote out/demo.wav: a 4 s sine sweep (48 kHz, stereo) with a +6 dB Bell boost at 1 kHz (Q 1, band 1)"
