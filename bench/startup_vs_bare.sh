#!/usr/bin/env bash
# Start-up to the window shown: velmofax beside a bare QWebEngineView program started the same
# way, and the peak memory of each once idle. Both report the first expose of their window (see
# first_expose_probe.h); the time counted runs from just before the process is started.
#
#   bench/startup_vs_bare.sh [BUILD_DIR] [RUNS] [IDLE_SECONDS]
#
# BUILD_DIR is a build with benchmarks (default build/release, made by `cmake --preset release`
# and `cmake --build --preset release --target velmofax_startup bare_webview`). Without a display
# the script runs itself under xvfb-run. Goal: velmofax takes at most 1.3 times the bare view's
# time (medians over RUNS alternating starts, after one warm-up start of each).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${2:-10}
idle=${3:-5}

if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" "$runs" "$idle"
fi
source scripts/env.sh
unset QT_QPA_PLATFORM

velmofax=$build/bench/velmofax_startup
bare=$build/bench/bare_webview
for program in "$velmofax" "$bare"; do
    [[ -x $program ]] || { echo "missing $program: build the benchmarks first" >&2; exit 1; }
done

# Milliseconds from starting the program to its first exposed window.
shown_ms() {
    local start exposed
    start=$(date +%s%N)
    exposed=$("$1" 2>/dev/null | sed -n 's/^exposed_ns=//p')
    [[ -n $exposed ]] || { echo "$1 reported no window" >&2; exit 1; }
    echo $(((exposed - start) / 1000000))
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

shown_ms "$velmofax" >/dev/null
shown_ms "$bare" >/dev/null
velmofax_times=()
bare_times=()
for ((i = 0; i < runs; i++)); do
    velmofax_times+=("$(shown_ms "$velmofax")")
    bare_times+=("$(shown_ms "$bare")")
done
velmofax_median=$(printf '%s\n' "${velmofax_times[@]}" | median)
bare_median=$(printf '%s\n' "${bare_times[@]}" | median)

echo "window shown, ms (median of $runs):"
echo "  velmofax     $velmofax_median   (${velmofax_times[*]})"
echo "  bare webview $bare_median   (${bare_times[*]})"
awk -v v="$velmofax_median" -v b="$bare_median" \
    'BEGIN { printf "  ratio        %.2f (goal <= 1.30)\n", v / b }'

echo "peak memory after ${idle} s idle (VmHWM; helpers = the browser engine's processes):"
for program in "$velmofax" "$bare"; do
    printf '  %-12s %s\n' "$(basename "$program")" \
        "$("$program" --idle "$idle" 2>/dev/null | grep '^peak_rss_kb=')"
done
