#!/usr/bin/env bash
# --version and --help of both programs work on a machine without a display, and tell the
# version and where the files are.
#   version_and_help_test.sh VELMOFAX VELMOFAX_CLI PROJECT_VERSION
set -uo pipefail
app=$1 cli=$2 version=$3
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# check NAME PATTERN COMMAND...: exit 0, nothing on standard error, standard output matching.
check() {
    local name=$1 pattern=$2 out err status
    shift 2
    err=$(mktemp)
    out=$("$@" 2>"$err")
    status=$?
    ((status == 0)) || fail "$name: exit status $status"
    [[ -s $err ]] && fail "$name: standard error: $(cat "$err")"
    rm -f "$err"
    grep -qE -- "$pattern" <<<"$out" || fail "$name: output does not match '$pattern': $out"
}

# In a git checkout the commit follows; from a tarball the version stands alone.
version_line="^velmofax(-cli)? ${version//./\\.}( \(commit [0-9a-f]{7,}(-dirty)?\))?$"
check "velmofax --version" "$version_line" "$app" --version
check "velmofax-cli --version" "$version_line" "$cli" --version
[[ $("$app" --version | wc -l) == 1 ]] || fail "velmofax --version is not one line"

folder=$(dirname "$app")
check "velmofax --help names the program" "harvests fax numbers" "$app" --help
check "velmofax --help names its folder" "^  $folder\$" "$app" --help
check "velmofax --help with --dir" "^  /tmp/elsewhere\$" "$app" --dir /tmp/elsewhere --help
check "velmofax-cli --help names its folder" "For you, now: $(dirname "$cli")\$" "$cli" --help

# Without a display the window program still says so, after all that.
"$app" >/dev/null 2>&1
status=$?
((status == 2)) || fail "velmofax without a display: exit status $status, not 2"
"$app" --dir >/dev/null 2>&1
status=$?
((status == 2)) || fail "velmofax --dir without DIR: exit status $status, not 2"

((failures == 0)) && echo "--version and --help answer without a display"
exit $((failures > 0))
