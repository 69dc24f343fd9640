#!/usr/bin/env bash
# Installs what is missing, builds, and starts Velmofax.
#
#   bash scripts/run.sh [ARGS]   on a desktop: the window (ARGS go to it). Without a display: a
#                                short search against the engine simulator, in the terminal.
#   bash scripts/run.sh --demo   on a desktop: the window, searching the engine simulator.
#
# The demos work in a temporary program directory, so the user's own keyword, progress and
# engines files stay as they are, and run the simulator on 127.0.0.1 only while they last.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
source scripts/env.sh

build=build/default
app=$build/app/velmofax
cli=$build/cli/velmofax-cli
simulator=$build/tests/support/velmofax-engine-simulator

demo=false
if [[ ${1-} == --demo ]]; then
    demo=true
    shift
fi
display=false
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    display=true
fi
if $display && ! $demo; then
    exec "$app" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velmofax-demo.XXXXXX")
simulator_pid=
cleanup() {
    if [[ -n $simulator_pid ]]; then
        kill "$simulator_pid" 2>/dev/null || true
        wait "$simulator_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The simulator writes its engines file into the temporary program directory and names its
# ports; its "hang" pages give up soon, so nothing keeps it busy after the demo.
"$simulator" --dir "$work" --hang-seconds 5 >"$work/simulator.log" 2>&1 &
simulator_pid=$!
port=
for ((tries = 0; tries < 300; tries++)); do
    if grep -q '^velmofaxengines.ini written' "$work/simulator.log"; then
        port=$(sed -n 's/^Baidu\t127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/simulator.log")
        break
    fi
    if ! kill -0 "$simulator_pid" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if [[ -z $port ]]; then
    echo "run.sh: the engine simulator did not start:" >&2
    cat "$work/simulator.log" >&2
    exit 1
fi
baidu="http://127.0.0.1:$port"

if $display; then
    # The window opens on the simulator's Baidu: line 1 of the progress file is the engine
    # selector's text (then the keyword position, de-duplication, and a 1-second interval).
    printf '%s\r\n0\r\nqcno\r\n1\r\n' "$baidu" >"$work/velmofaxscan.ini"
    echo "Velmofax against the engine simulator ($baidu), in $work until the window closes."
    "$app" --dir "$work" "$@"
    exit 0
fi

# No display: the command-line tool runs the first three of the window's default keyword lines
# against the simulator. Numbers go to standard output as they are found, progress to standard
# error.
echo "No display here, so no window: a short search against the engine simulator on" \
    "127.0.0.1 instead, in a temporary folder."
printf '%s\r\n' '深圳 机械 传真:' '深圳 化工 FAX:' '深圳 旅游 FAX:' |
    iconv -f UTF-8 -t GBK >"$work/keywords.txt"
"$cli" harvest --dir "$work" --engine "$baidu" --keywords "$work/keywords.txt" --interval 1 \
    --no-connectivity-check
echo
echo "The window: on a desktop, bash scripts/run.sh (--demo searches the simulator);" \
    "here, xvfb-run -a $app."
echo "Real engines: $cli harvest (see --help), or the window's 搜索; files are kept beside" \
    "the program, see README.md."
