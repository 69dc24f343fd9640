#!/usr/bin/env bash
# One engine beside three side by side in one run, for the same wall time over the same keyword
# list: velmofax-cli harvest through the real browser, offscreen, at interval 1, --dedupe,
# against the engine simulator serving each engine numbers of its own. Prints the distinct
# numbers a minute of each, their ratio, and the verification pages each engine met (from
# --summary).
#   bench/engines_side_by_side_vs_one.sh build/release [SECONDS] [LINES]
set -euo pipefail
build=${1:-build/release}
seconds=${2:-60}
lines=${3:-400}
cli=$build/cli/velmofax-cli
simulator=$build/tests/support/velmofax-engine-simulator
for program in "$cli" "$simulator"; do
    [[ -x $program ]] || { echo "missing $program: build the $(basename "$program") target" >&2; exit 1; }
done
command -v python3 >/dev/null || { echo "python3 reads the summaries" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
[[ $(id -u) -ne 0 ]] || export QTWEBENGINE_DISABLE_SANDBOX=1

work=$(mktemp -d /tmp/velmofax-bench-engines.XXXXXX)
simulator_pid=
cleanup() {
    [[ -n $simulator_pid ]] && kill "$simulator_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/simulator_start.sh"
start_simulator --engine-specific-numbers
# More lines than either run gets through: both are cut at the same wall time.
for ((i = 0; i < lines; i++)); do
    printf '行业%d 厂家 传真 pages=2\r\n' "$i"
done | iconv -f UTF-8 -t GBK >"$work/keywords.txt"

# run NAME ENGINE...: SECONDS of harvest on those engines, stopped as Ctrl-C stops it; prints
# the distinct numbers a minute and each engine's verification pages.
run() {
    local name=$1
    shift
    local dir=$work/$name engines=()
    mkdir "$dir"
    cp "$work/sim/velmofaxengines.ini" "$dir/"
    for engine in "$@"; do
        engines+=(--engine "$engine")
    done
    timeout -s INT "$seconds" "$cli" harvest --dir "$dir" --keywords "$work/keywords.txt" \
        --interval 1 --dedupe --no-connectivity-check --summary "$dir/summary.json" \
        "${engines[@]}" >"$dir/numbers.txt" 2>"$dir/log" || true
    [[ -s $dir/summary.json ]] || { echo "$name: no summary" >&2; tail -5 "$dir/log" >&2; exit 1; }
    python3 - "$dir/summary.json" "$(sort -u "$dir/numbers.txt" | wc -l)" <<'PY'
import json, sys
summary = json.load(open(sys.argv[1]))
minutes = max(summary["elapsed_seconds"], 1) / 60
checks = ", ".join("%s %d" % (e["engine"], e["outcomes"]["verification"]) for e in summary["engines"])
print("%.1f %s" % (int(sys.argv[2]) / minutes, checks))
PY
}

read -r one one_checks < <(run one Baidu)
read -r three three_checks < <(run three Baidu Google Yahoo)
echo "distinct numbers a minute: one engine $one, three engines $three"
echo "verification pages: one engine: $one_checks; three engines: $three_checks"
python3 -c "print('ratio three/one: %.2f' % ($three / $one))"
