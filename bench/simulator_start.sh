# Sourced by the benchmark scripts that harvest against the engine simulator:
# `start_simulator ARGS...` starts "$simulator" writing its engines file into "$work/sim" (with
# ARGS after --dir), sets simulator_pid, and waits until the file is there. `simulator` and
# `work` are the calling script's; its cleanup kills simulator_pid.

start_simulator() {
    mkdir -p "$work/sim"
    "$simulator" --dir "$work/sim" "$@" >/dev/null &
    simulator_pid=$!
    for _ in $(seq 100); do
        [[ -s $work/sim/velmofaxengines.ini ]] && return 0
        sleep 0.1
    done
    echo "the simulator did not start" >&2
    exit 1
}
