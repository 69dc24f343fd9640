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

# Compiles go through ccache: a build of the same sources in another clone or folder of this
# machine is reused. Paths inside the clone are hashed relative to the build folder.
if command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi

cmake --preset default
cmake --build --preset default
ctest --preset default -j2

cmake --preset core-asan
cmake --build --preset core-asan
ctest --preset core-asan -j2

cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz -j2
