#!/usr/bin/env bash
# The manual pages as installed (compressed) render at 80 columns without a warning from man or
# groff, in the C locale and in UTF-8, with no line wider than the page; and they name every
# command and option the programs' --help texts list, so a new option without its entry fails
# here.
#   manual_pages_test.sh VELMOFAX_CLI VELMOFAX CLI_PAGE APP_PAGE
set -uo pipefail
cli=$1 app=$2 cli_page=$3 app_page=$4
export MANPAGER=cat PAGER=cat MANWIDTH=80
unset DISPLAY WAYLAND_DISPLAY
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! command -v man >/dev/null; then
    fail "man is not installed (scripts/install-deps.sh installs man-db)"
    exit 1
fi

declare -A rendered
for page in "$cli_page" "$app_page"; do
    for locale in C C.UTF-8; do
        warnings=$(LC_ALL=$locale man --warnings -l "$page" 2>&1 >/dev/null)
        [[ -z $warnings ]] || fail "$(basename "$page") in $locale: $warnings"
    done
    text=$(LC_ALL=C man -l "$page" 2>/dev/null)
    [[ -n $text ]] || fail "$(basename "$page") renders empty"
    wide=$(awk 'length > 80' <<<"$text")
    [[ -z $wide ]] || fail "$(basename "$page") has lines over 80 columns: $wide"
    rendered[$page]=$text
done

# Whole words only: "--dedupe" must not pass for "--no-dedupe".
names() {
    grep -oE -- '(^|[^-[:alnum:]])-{1,2}[[:alnum:]][-[:alnum:]]*' <<<"$1" |
        sed -E 's/^[^-]//' | sort -u
}
mentions() {
    grep -qE -- "(^|[^-[:alnum:]])$2([^-[:alnum:]]|\$)" <<<"${rendered[$1]}"
}

# velmofax-cli: the commands of its --help, and each command's options.
commands=$("$cli" --help | sed -n '/^commands:/,/^$/p' | sed -nE 's/^  ([a-z][a-z0-9-]*).*/\1/p')
[[ -n $commands ]] || fail "no commands in velmofax-cli --help"
for option in $(names "$("$cli" --help | grep -E '^ +-')"); do
    mentions "$cli_page" "$option" || fail "velmofax-cli(1) does not name $option"
done
for command in $commands; do
    mentions "$cli_page" "$command" || fail "velmofax-cli(1) does not name the command $command"
    help=$("$cli" "$command" --help) || fail "velmofax-cli $command --help failed"
    for option in $(names "$(grep -E '^ +-|^usage:|^ +\[' <<<"$help")"); do
        [[ $option == --help || $option == -h ]] && continue
        mentions "$cli_page" "$option" ||
            fail "velmofax-cli(1) does not name $option of $command"
    done
done

# velmofax: its own options.
for option in $(names "$("$app" --help | grep -E '^ +-')"); do
    mentions "$app_page" "$option" || fail "velmofax(1) does not name $option"
done

# Both name the files and the per-user folder.
for page in "$cli_page" "$app_page"; do
    for word in velmofaxbody.ini velmofaxscan.ini velmofaxengines.ini XDG_DATA_HOME \
        '~/.local/share/velmofax' 'EXIT STATUS'; do
        grep -qF -- "$word" <<<"${rendered[$page]}" || fail "$(basename "$page") lacks $word"
    done
done

((failures == 0)) && echo "both pages render cleanly and name every command and option"
exit $((failures > 0))
