#!/usr/bin/env bash
# Tab completion of velmofax-cli through bash-completion, as bash calls it: commands, a
# command's options (from its --help), option values (engine selector texts, folders, files)
# and operands.
#   completion_test.sh COMPLETION_SCRIPT VELMOFAX_CLI
set -uo pipefail
script=$(realpath "$1") cli=$(realpath "$2")
bash_completion=/usr/share/bash-completion/bash_completion
if [[ ! -r $bash_completion ]]; then
    echo "skipped: bash-completion is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi
# shellcheck disable=SC1090
source "$bash_completion"
# shellcheck disable=SC1090
source "$script"
failures=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/runs" "$work/sim"
touch "$work/numbers.txt" "$work/page.html" "$work/page2.html"
printf 'Baidu=127.0.0.1:8080\r\n' >"$work/sim/velmofaxengines.ini"
cd "$work" || exit 1

# complete LINE WORD... : the completions bash would offer at the end of LINE, which bash has
# split into WORDs (at spaces and at the characters of COMP_WORDBREAKS, such as ":" and "=").
complete_line() {
    local line=$1
    shift
    COMP_WORDS=("$cli" "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$cli $line"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _velmofax_cli
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

# expect NAME EXPECTED LINE WORD... : the completions, one per line, exactly.
expect() {
    local name=$1 expected=$2
    shift 2
    local got
    got=$(complete_line "$@")
    if [[ $got != "$expected" ]]; then
        echo "FAIL: $name"
        echo "  line:     velmofax-cli $1"
        echo "  expected: $(tr '\n' ' ' <<<"$expected")"
        echo "  got:      $(tr '\n' ' ' <<<"$got")"
        failures=$((failures + 1))
    fi
}
lines() { printf '%s\n' "$@" | sort; }

expect "commands" "$(lines clear engines export extract harvest merge probe queue record runs url)" "" ""
expect "a command by its start" "harvest" "ha" "ha"
expect "the tool's own options" "$(lines --help --version)" "--" "--"
expect "harvest's options, both of a pair too" \
    "$(lines --block-retry --block-tries --dedupe --dir --engine --help --interval --keywords \
        --keywords-encoding --kinds --lease --no-connectivity-check --no-dedupe --on-event \
        --progress --queue --record --resume --start --summary --worker)" \
    "harvest --" harvest --
expect "an option by its start" "$(lines --no-connectivity-check --no-dedupe)" \
    "harvest --dedupe --no" harvest --dedupe --no
expect "merge's short option" "$(lines -o --help)" "merge -" merge -
expect "engine selector texts, after the colon" "//www.baidu.com" \
    "harvest --engine http://www.b" harvest --engine http : //www.b
expect "every selector text of the engines" \
    "$(lines http://www.114search.com http://www.baidu.com http://www.google.com \
        http://www.gougou.com http://www.live.com http://www.sogou.com http://www.soso.com \
        http://www.yahoo.cn http://www.youdao.com http://www.zhongsou.com https://cn.bing.com \
        https://www.baidu.com https://www.so.com https://www.sogou.com)" \
    "harvest --engine " harvest --engine ""
expect "selector texts of the engines file in --dir" "//127.0.0.1:8080" \
    "harvest --dir sim --engine http://127" harvest --dir sim --engine http : //127
expect "a folder for --dir" "runs" "harvest --dir r" harvest --dir r
expect "a folder for --dir=" "runs" "engines --dir=r" engines --dir = r
expect "a file for --keywords" "numbers.txt" "harvest --keywords n" harvest --keywords n
expect "the encodings of a keyword file" "$(lines gbk utf8)" \
    "harvest --keywords k.txt --keywords-encoding " harvest --keywords k.txt --keywords-encoding ""
expect "nothing for a number" "" "harvest --interval " harvest --interval ""
expect "a file for -o" "numbers.txt" "merge -o n" merge -o n
expect "files for merge's inputs" "numbers.txt" "merge -o out.txt n" merge -o out.txt n
expect "export's options" \
    "$(lines --all --dedupe --dir --help --new-since --queue --record --region --run --valid-only -o)" \
    "export -" export -
expect "a file for export's -o" "numbers.txt" "export --all -o n" export --all -o n
expect "nothing for a run id" "" "export --run " export --run ""
expect "nothing for --new-since's run id" "" "export --new-since " export --new-since ""
expect "a folder for runs --dir" "runs" "runs --dir r" runs --dir r
expect "files for extract" "numbers.txt" "extract --dedupe n" extract --dedupe n
expect "url's first operand is an engine" "//www.google.com" \
    "url --later http://www.goo" url --later http : //www.goo
expect "nothing for url's page index" "" "url http://www.baidu.com " url http : //www.baidu.com ""
expect "queue's first operand is what to do" "$(lines add status)" "queue --record x " \
    queue --record x ""
expect "a keyword file to add to a queue" "numbers.txt" "queue add n" queue add n
expect "nothing for a server's address" "" "runs --record " runs --record ""
expect "probe's engine" "//cn.bing.com" "probe --engine https://cn.b" probe --engine https : //cn.b
expect "saved pages for probe, nothing else" "$(lines page.html page2.html)" \
    "probe --engine Bing p" probe --engine Bing p
expect "no text file for probe" "" "probe --engine Bing n" probe --engine Bing n
expect "engines --profile takes an engine" "$(lines //www.so.com //www.sogou.com)" \
    "engines --profile https://www.so" engines --profile https : //www.so
expect "an unknown command offers nothing" "" "frobnicate " frobnicate ""

if [[ $(complete -p velmofax-cli 2>/dev/null) != "complete -F _velmofax_cli velmofax-cli" ]]; then
    echo "FAIL: the completion is not registered for velmofax-cli"
    failures=$((failures + 1))
fi
((failures == 0)) && echo "every completion as expected"
exit $((failures > 0))
