# Runs independent steps side by side; sourced by tools/test and .ci/run.
#   step NAME CMD [ARG...]   starts CMD in the background, its output in $steps_logs/NAME.log
#   steps_wait               waits for every started step, says how each ended and how long
#                            it took as it ends, shows the whole log of each that failed,
#                            and answers 1 when any failed
# Steps still running when the caller ends (interrupted, or failed before waiting) are
# stopped.

steps_logs=${steps_logs:-build/logs}
declare -A step_names=() step_started=()

step() {
    local name=$1
    shift
    mkdir -p "$steps_logs"
    # Its own process group, so that stopping a step stops what it started.
    set -m
    "$@" >"$steps_logs/$name.log" 2>&1 </dev/null &
    set +m
    step_names[$!]=$name
    step_started[$!]=$SECONDS
}

steps_stop() {
    local pid
    for pid in "${!step_names[@]}"; do
        kill -TERM -- "-$pid" 2>/dev/null || true
    done
}
trap steps_stop EXIT
trap 'exit 130' INT TERM

steps_wait() {
    local failed=() pid status name
    while [ ${#step_names[@]} -gt 0 ]; do
        status=0
        wait -n -p pid "${!step_names[@]}" || status=$?
        name=${step_names[$pid]}
        unset "step_names[$pid]"
        if [ "$status" -eq 0 ]; then
            echo "== $name: ok ($((SECONDS - step_started[$pid])) s)"
        else
            echo "== $name: FAILED, exit $status ($((SECONDS - step_started[$pid])) s), $steps_logs/$name.log:"
            cat "$steps_logs/$name.log"
            failed+=("$name")
        fi
    done
    if [ ${#failed[@]} -gt 0 ]; then
        echo "failed: ${failed[*]}" >&2
        return 1
    fi
}
