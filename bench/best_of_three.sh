# Sourced by the benchmark scripts that time commands: `best_of_three COMMAND...` prints the best
# wall time of three runs in milliseconds; the command's standard output goes to "$work/out".
# `work` is the calling script's temporary folder.

now_ns() { date +%s%N; }

best_of_three() {
    local best=
    for _ in 1 2 3; do
        local start end elapsed
        start=$(now_ns)
        "$@" > "$work/out"
        end=$(now_ns)
        elapsed=$(((end - start) / 1000000))
        if [[ -z $best || $elapsed -lt $best ]]; then
            best=$elapsed
        fi
    done
    echo "$best"
}
