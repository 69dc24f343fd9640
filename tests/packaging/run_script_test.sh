#!/usr/bin/env bash
# The README's first command on a machine without a display: scripts/run.sh searches the engine
# simulator in the terminal, prints numbers, ends by itself with exit status 0 within the time
# allowed, and leaves no process behind (the simulator above all). It runs in a session of its
# own, so whatever it leaves is found by the session and nothing else on the machine counts.
#   run_script_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(realpath "$1")
limit=600
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

start=$SECONDS
env -u DISPLAY -u WAYLAND_DISPLAY timeout --kill-after=10 $limit \
    setsid bash -c 'ps -o sid= -p $$ >"$1"; exec bash "$2/scripts/run.sh"' run "$work/session" \
    "$source_dir" </dev/null >"$work/out" 2>"$work/err"
status=$?
elapsed=$((SECONDS - start))
cat "$work/out" "$work/err"
echo "--- exit status $status after $elapsed s"

((status == 124 || status == 137)) && fail "run.sh did not end by itself within $limit s"
((status == 0)) || fail "run.sh ended with exit status $status"
grep -qE '^0[0-9]{2,3}-?[0-9]{7,8}$' "$work/out" || fail "run.sh printed no numbers"
grep -q '关键字 .* 第 .* 页' "$work/err" || fail "run.sh showed no progress"
grep -q 'xvfb-run' "$work/out" || fail "run.sh did not say how to open the window"

# The live processes of the session; the dead ones (zombies) only wait for init to reap them.
# The browser engine's helpers take a moment to go after the tool: allow them a few seconds.
live_in_session() {
    ps -eo pid=,sid=,stat= | awk -v sid="$1" '$2 == sid && $3 !~ /^Z/ {print $1}'
}
session=$(tr -d ' ' <"$work/session" 2>/dev/null)
if [[ -n $session ]]; then
    left=$(live_in_session "$session")
    for ((tries = 0; tries < 20 && ${#left} > 0; tries++)); do
        sleep 0.5
        left=$(live_in_session "$session")
    done
    if [[ -n $left ]]; then
        fail "run.sh left processes behind: $(ps -o pid=,args= -p "${left//$'\n'/,}")"
        kill $left 2>/dev/null
    fi
else
    fail "run.sh's session is unknown"
fi

((failures == 0)) && echo "run.sh searched the simulator and ended cleanly in $elapsed s"
exit $((failures > 0))
