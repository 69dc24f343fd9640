#!/bin/sh
# Merges a generated number file with velmofax-cli and sorts the same file with
# `LC_ALL=C sort -u -f`, best of three runs each, and prints the time ratio and the peak memory
# against the input size. Goals: at most 1.0x sort's time, peak memory at most 3x the input.
#
# usage: bench/merge_vs_sort.sh BUILD_DIR [LINES]     (a Release build; LINES default 10000000)

set -eu

build=${1:?usage: merge_vs_sort.sh BUILD_DIR [LINES]}
lines=${2:-10000000}
cli=$build/cli/velmofax-cli
generator=$build/bench/make_number_corpus
for tool in "$cli" "$generator" /usr/bin/time; do
    if [ ! -x "$tool" ]; then
        echo "merge_vs_sort: $tool is missing (build the velmofax-cli and make_number_corpus targets)" >&2
        exit 2
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/velmofax-merge-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
input=$work/numbers.txt
"$generator" "$input" "$lines"
input_bytes=$(stat -c %s "$input")
cat "$input" >/dev/null  # both tools start from the page cache

# run NAME COMMAND...: best wall time (s) and the peak resident memory of that run (KiB)
run() {
    name=$1
    shift
    best_time=
    best_rss=
    for attempt in 1 2 3; do
        /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null
        seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {
                      n = split($2, part, ":"); s = 0
                      for (i = 1; i <= n; i++) s = s * 60 + part[i]
                      print s }' "$work/time.txt")
        rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
        if [ -z "$best_time" ] || awk "BEGIN { exit !($seconds < $best_time) }"; then
            best_time=$seconds
            best_rss=$rss
        fi
    done
    eval "${name}_time=$best_time"
    eval "${name}_rss=$best_rss"
}

run merge "$cli" merge -o "$work/merged.txt" "$input"
run sort env LC_ALL=C sort -u -f "$input" -o "$work/sorted.txt"

echo "input:  $lines lines, $input_bytes bytes"
echo "output: $(wc -l <"$work/merged.txt") lines merged, $(wc -l <"$work/sorted.txt") lines from sort"
awk -v mt="$merge_time" -v st="$sort_time" -v mr="$merge_rss" -v sr="$sort_rss" \
    -v bytes="$input_bytes" 'BEGIN {
    printf "velmofax-cli merge: %6.2f s  peak %7.1f MiB  (%.2fx input)\n", mt, mr / 1024, mr * 1024 / bytes
    printf "sort -u -f (C):     %6.2f s  peak %7.1f MiB  (%.2fx input)\n", st, sr / 1024, sr * 1024 / bytes
    printf "time ratio merge/sort: %.2fx (goal <= 1.0x)\n", mt / st
    printf "merge peak memory / input: %.2fx (goal <= 3x)\n", mr * 1024 / bytes
}'

# What the flush to disk before the rename costs, when strace is there to time it.
if command -v strace >/dev/null 2>&1; then
    strace -f -T -e trace=fsync -o "$work/strace.txt" "$cli" merge -o "$work/merged.txt" "$input" \
        >/dev/null
    awk -F'<' '/fsync/ { sub(/>.*/, "", $NF); total += $NF }
               END { printf "fsync before the rename: %.2f s\n", total }' "$work/strace.txt"
fi
