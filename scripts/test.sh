#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the full build (core, desktop
# layer, command-line tool, window and end-to-end tests), then the Qt-free core on its own under
# AddressSanitizer and UndefinedBehaviorSanitizer, then its libFuzzer harnesses (clang), each for
# a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/env.sh
export QT_QPA_PLATFORM=offscreen

cmake --preset default
cmake --build --preset default
ctest --preset default -j2

cmake --preset core-asan
cmake --build --preset core-asan
ctest --preset core-asan -j2

cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz -j2
