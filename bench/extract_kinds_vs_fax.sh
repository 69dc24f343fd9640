#!/usr/bin/env bash
# Every contact kind beside fax numbers alone: generates the extractor's page corpus (100 MB by
# default), then times `velmofax-cli extract` (fax numbers, the run's default) and
# `velmofax-cli extract --kinds all`, side by side, best of three each, and prints both times and
# their ratio. With a second build directory (say the build before contact kinds came in), its
# fax-only extract is timed on the same file too, so that the fax-only path can be compared with
# what it was. Builds nothing: give it build directories with velmofax-cli and
# bench/make_page_corpus (Release builds, for figures that mean something).
#
#   bench/extract_kinds_vs_fax.sh BUILD_DIR [MEGABYTES [BASELINE_BUILD_DIR]]
set -euo pipefail

if [[ $# -lt 1 || $# -gt 3 ]]; then
    echo "usage: $0 BUILD_DIR [MEGABYTES [BASELINE_BUILD_DIR]]" >&2
    exit 2
fi
build_dir=$1
megabytes=${2:-100}
baseline_dir=${3:-}
cli=$build_dir/cli/velmofax-cli
generator=$build_dir/bench/make_page_corpus
for tool in "$cli" "$generator" ${baseline_dir:+"$baseline_dir/cli/velmofax-cli"}; do
    if [[ ! -x $tool ]]; then
        echo "$0: $tool is not built" >&2
        exit 2
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus.txt
"$generator" "$megabytes" > "$corpus"

source "$(dirname "$0")/best_of_three.sh"

# Read the file once untimed, so that every timed run finds it in the page cache.
cat "$corpus" > /dev/null

# Each timed three times in a row, the best counting.
fax_ms=$(best_of_three "$cli" extract "$corpus")
fax_finds=$(wc -l < "$work/out")
all_ms=$(best_of_three "$cli" extract --kinds all "$corpus")
all_finds=$(wc -l < "$work/out")
tsv_ms=$(best_of_three "$cli" extract --kinds all --tsv "$corpus")

size=$(stat -c %s "$corpus")
echo "corpus:                          $((size / 1048576)) MB"
echo "extract (fax):                   ${fax_ms} ms ($fax_finds finds)"
echo "extract --kinds all:             ${all_ms} ms ($all_finds finds)"
echo "extract --kinds all --tsv:       ${tsv_ms} ms"
awk -v a="$all_ms" -v b="$fax_ms" 'BEGIN { printf "ratio all/fax:                   %.2f\n", (b > 0 ? a / b : 0) }'
if [[ -n $baseline_dir ]]; then
    base_ms=$(best_of_three "$baseline_dir/cli/velmofax-cli" extract "$corpus")
    fax_again_ms=$(best_of_three "$cli" extract "$corpus")
    echo "baseline extract (fax):          ${base_ms} ms ($(wc -l < "$work/out") finds)"
    echo "extract (fax), timed again:      ${fax_again_ms} ms"
    awk -v a="$fax_again_ms" -v b="$base_ms" 'BEGIN { printf "ratio fax/baseline fax:          %.2f\n", (b > 0 ? a / b : 0) }'
fi
