#!/usr/bin/env bash
# Installs what the build needs from Debian's packages. Idempotent: installs only what is missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
          libsndfile1-dev clang libclang-rt-14-dev sox ccache
          libx11-dev libxext-dev libxrandr-dev libxtst-dev libfreetype-dev fonts-inter xvfb xauth)
if [ "${VIREO_WINDOWS:-0}" = 1 ]; then
    packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev googletest wine wine64 binutils-mingw-w64-x86-64
              procps)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    echo "setup: installing ${missing[*]}"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
