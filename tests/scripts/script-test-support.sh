# Shared by the script tests. shellcheck shell=bash

# free_port_base <count>: the first of <count> consecutive ports on this machine that no socket
# uses now (listening or connected).
free_port_base() {
    local count=$1 base port used
    for _ in $(seq 1 50); do
        base=$((20000 + RANDOM % 30000))
        used=0
        for port in $(seq "$base" $((base + count - 1))); do
            if awk -v p="$(printf ':%04X' "$port")" 'index($2, p) == length($2) - 4 {found = 1}
                END {exit !found}' /proc/net/tcp /proc/net/tcp6 2>/dev/null; then
                used=1
            fi
        done
        if [ "$used" = 0 ]; then
            echo "$base"
            return 0
        fi
    done
    return 1
}

# The demo's ports and folders, all of them this test's own.
own_demo_environment() {
    local work=$1 base=$2
    export STATION_DEMO_DIR=$work/demo
    export STATION_CAMERA_PORT=$base STATION_CONTROL_PORT=$((base + 1))
    export STATION_STREAMING_PORTS=$((base + 2)),$((base + 3))
    export STATION_SERIAL_DIR=$work/serial STATION_STREAMING_DIR=$work/streaming
    export STATION_TOWER_SIM_LOG=$work/tower.log STATION_RESULTS_DIR=$work/results
    export STATION_WEB_PORT=0
    export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
    mkdir -p "$work/run"
    chmod 700 "$work/run"
}

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# wait_for <seconds> <command...>: until the command succeeds; false when the time runs out.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}
