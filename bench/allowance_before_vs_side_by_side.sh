#!/usr/bin/env bash
# Engines that allow one client so many result pages a minute: the program as it worked before
# (one engine, a fixed interval of 1 s, --block-retry 1) beside today's (three engines side by
# side, each with its pace that backs off and recovers), for the same wall time over the same
# keyword list, at the same time, each against an engine simulator of its own with an allowance
# (20 result pages a minute per engine and client, then the engine's verification page for 60 s).
# Today's single engine with the same options runs beside them too, to tell the pace's part from
# the engines'. Prints the distinct numbers a minute of each run and the verification pages each
# engine met. The pace takes a few minutes and a few checks to find an engine's allowance, so the
# default is half an hour; over the first five minutes the old burst-then-wait is ahead.
#
#   bench/allowance_before_vs_side_by_side.sh BUILD BEFORE_CLI [SECONDS] [LINES]
#
# BUILD is a build folder of today's sources (velmofax-cli and velmofax-engine-simulator);
# BEFORE_CLI is a velmofax-cli built from a commit before engines side by side and the pace, e.g.
#   git worktree add --detach /tmp/before e4d9a2b
#   (cd /tmp/before && cmake --preset default && cmake --build --preset default --target velmofax-cli)
set -euo pipefail
build=${1:?build folder}
before_cli=${2:?velmofax-cli of before}
seconds=${3:-1800}
lines=${4:-700}
cli=$build/cli/velmofax-cli
simulator=$build/tests/support/velmofax-engine-simulator
for program in "$cli" "$simulator" "$before_cli"; do
    [[ -x $program ]] || { echo "missing $program" >&2; exit 1; }
done
command -v python3 >/dev/null || { echo "python3 reads the summaries" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
[[ $(id -u) -ne 0 ]] || export QTWEBENGINE_DISABLE_SANDBOX=1

work=$(mktemp -d /tmp/velmofax-bench-allowance.XXXXXX)
simulator_pids=()
cleanup() {
    for pid in "${simulator_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [[ -n ${KEEP:-} ]] && echo "kept: $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT

for ((i = 0; i < lines; i++)); do
    printf '行业%d 厂家 传真 pages=2\r\n' "$i"
done | iconv -f UTF-8 -t GBK >"$work/keywords.txt"

# start NAME: a simulator of its own for run NAME, its engines file in $work/NAME (host lines
# only, which every version of the program reads).
start() {
    local dir=$work/$1
    mkdir -p "$dir/sim"
    "$simulator" --dir "$dir/sim" --engine-specific-numbers --allowance 20 --block-seconds 60 \
        >/dev/null &
    simulator_pids+=($!)
    for _ in $(seq 100); do
        [[ -s $dir/sim/velmofaxengines.ini ]] && break
        sleep 0.1
    done
    [[ -s $dir/sim/velmofaxengines.ini ]] || { echo "the simulator did not start" >&2; exit 1; }
    sed -n '/^\[/q;p' "$dir/sim/velmofaxengines.ini" >"$dir/velmofaxengines.ini"
}

# harvest NAME CLI OPTIONS...: SECONDS of harvest, ended as Ctrl-C ends it.
harvest() {
    local name=$1 program=$2
    shift 2
    local dir=$work/$name
    timeout -s INT "$seconds" "$program" harvest --dir "$dir" --keywords "$work/keywords.txt" \
        --interval 1 --dedupe --no-connectivity-check --block-retry 1 "$@" \
        >"$dir/numbers.txt" 2>"$dir/log" || true
}

for name in before one three; do start "$name"; done
harvest before "$before_cli" --engine Baidu &
runs=($!)
harvest one "$cli" --engine Baidu --summary "$work/one/summary.json" &
runs+=($!)
harvest three "$cli" --engine Baidu --engine Google --engine Yahoo \
    --summary "$work/three/summary.json" &
runs+=($!)
wait "${runs[@]}"

python3 - "$work" "$seconds" <<'PY'
import json, os, sys
work, seconds = sys.argv[1], int(sys.argv[2])
def distinct(name):
    with open(os.path.join(work, name, "numbers.txt"), "rb") as f:
        return len(set(line.strip() for line in f if line.strip()))
def per_minute(name, elapsed):
    return distinct(name) / (max(elapsed, 1) / 60)
# Before: no summary file; each verification page it met is one line on standard error (UTF-8)
# naming it.
log = open(os.path.join(work, "before", "log"), "rb").read().decode("utf-8", "replace")
before_checks = log.count("（验证页 ")
rows = [("before: Baidu, fixed interval", per_minute("before", seconds),
         "Baidu %d" % before_checks)]
for name, title in (("one", "today: Baidu alone, pace"), ("three", "today: three engines, pace")):
    summary = json.load(open(os.path.join(work, name, "summary.json")))
    checks = ", ".join("%s %d" % (e["engine"], e["outcomes"]["verification"])
                       for e in summary["engines"])
    rows.append((title, per_minute(name, summary["elapsed_seconds"]), checks))
for title, rate, checks in rows:
    print("%-30s %7.1f distinct numbers a minute; verification pages: %s" % (title, rate, checks))
print("ratio three engines / before: %.2f" % (rows[2][1] / rows[0][1]))
PY
