#!/usr/bin/env bash
# Installs what is missing, builds, and starts Velmofax.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
source scripts/env.sh
if [[ -x build/default/app/velmofax ]]; then
    if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
        exec xvfb-run -a -s "-screen 0 1280x800x24" build/default/app/velmofax "$@"
    fi
    exec build/default/app/velmofax "$@"
fi
exec build/default/cli/velmofax-cli --help
