#!/usr/bin/env bash
# Three harvest workers on one keyword queue beside one worker on the same list: velmofax-cli
# harvest --queue through the real browser, offscreen, at interval 1, against the engine
# simulator, with the record and the queue on a PostgreSQL server of its own (loopback,
# tests/support/postgres_server.sh). Prints both wall times and their ratio.
#   bench/queue_workers_vs_one.sh build/release [LINES]
set -euo pipefail
build=${1:-build/release}
lines=${2:-30}
here=$(cd "$(dirname "$0")/.." && pwd)
cli=$build/cli/velmofax-cli
simulator=$build/tests/support/velmofax-engine-simulator
for program in "$cli" "$simulator"; do
    [[ -x $program ]] || { echo "missing $program: build the $(basename "$program") target" >&2; exit 1; }
done
export QT_QPA_PLATFORM=offscreen
[[ $(id -u) -ne 0 ]] || export QTWEBENGINE_DISABLE_SANDBOX=1

work=$(mktemp -d /tmp/velmofax-bench-queue.XXXXXX)
state=$work/postgres
simulator_pid=
cleanup() {
    [[ -n $simulator_pid ]] && kill "$simulator_pid" 2>/dev/null || true
    bash "$here/tests/support/postgres_server.sh" remove "$state" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
url=$(POSTGRES_SERVER_DURABLE=1 bash "$here/tests/support/postgres_server.sh" start "$state")

source "$(dirname "$0")/simulator_start.sh"
start_simulator

for ((i = 0; i < lines; i++)); do
    printf '行业%d 厂家 传真\r\n' "$i"
done | iconv -f UTF-8 -t GBK >"$work/keywords.txt"

# run QUEUE WORKERS: the queue filled with the list, then WORKERS workers at once until it is
# empty; prints the seconds it took.
run() {
    local queue=$1 workers=$2 w start end
    "$cli" queue add --record "$url" --queue "$queue" "$work/keywords.txt" >/dev/null
    local pids=()
    start=$(date +%s.%N)
    for ((w = 1; w <= workers; w++)); do
        mkdir -p "$work/$queue-$w"
        cp "$work/sim/velmofaxengines.ini" "$work/$queue-$w/"
        "$cli" harvest --dir "$work/$queue-$w" --record "$url" --queue "$queue" --worker "w$w" \
            --interval 1 --no-connectivity-check >/dev/null 2>"$work/$queue-$w.log" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || { echo "a worker failed:" >&2; tail -5 "$work/$queue"-*.log >&2; exit 1; }
    done
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f\n", b - a }'
}

one=$(run one 1)
three=$(run three 3)
echo "lines: $lines"
echo "one worker:    ${one} s"
echo "three workers: ${three} s"
awk -v a="$one" -v b="$three" 'BEGIN { printf "ratio: %.2f\n", b / a }'
