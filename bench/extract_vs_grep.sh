#!/usr/bin/env bash
# Extraction speed next to grep's: generates a 200 MB result-page corpus, then times
# `velmofax-cli extract` and `grep -c -i -F` for the same label words on the same file, best of
# three each, and prints both times and their ratio. Builds nothing: give it a build directory
# that has velmofax-cli and bench/make_page_corpus (a Release build, for figures that mean
# something).
#
#   bench/extract_vs_grep.sh BUILD_DIR [MEGABYTES]
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "usage: $0 BUILD_DIR [MEGABYTES]" >&2
    exit 2
fi
build_dir=$1
megabytes=${2:-200}
cli=$build_dir/cli/velmofax-cli
generator=$build_dir/bench/make_page_corpus
for tool in "$cli" "$generator"; do
    if [[ ! -x $tool ]]; then
        echo "$0: $tool is not built" >&2
        exit 2
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus.txt
"$generator" "$megabytes" > "$corpus"

# The label words grep looks for: 传真 as GBK bytes, and fax in any case.
chuanzhen=$(printf '\xb4\xab\xd5\xe6')

source "$(dirname "$0")/best_of_three.sh"

count_label_lines() {
    # grep -c exits with 1 when it counts nothing; that is no failure here.
    LC_ALL=C grep -c -a -i -F -e "$chuanzhen" -e fax "$1" || [[ $? -eq 1 ]]
}

# Read the file once untimed, so that every timed run finds it in the page cache.
cat "$corpus" > /dev/null

extract_ms=$(best_of_three "$cli" extract "$corpus")
numbers=$(wc -l < "$work/out")
grep_ms=$(best_of_three count_label_lines "$corpus")
lines=$(cat "$work/out")

size=$(stat -c %s "$corpus")
echo "corpus:                $((size / 1048576)) MB"
echo "velmofax-cli extract:  ${extract_ms} ms ($numbers numbers)"
echo "grep -c -a -i -F:      ${grep_ms} ms ($lines lines with a label word)"
awk -v a="$extract_ms" -v b="$grep_ms" 'BEGIN { printf "ratio extract/grep:    %.2f\n", (b > 0 ? a / b : 0) }'
