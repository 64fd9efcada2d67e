#!/usr/bin/env bash
# Runs the station's main job on this machine: installs what it needs, builds what the demo runs,
# starts the servers and the simulated peers with a looping remote mission and, once every peer
# listens, the station itself (under Xvfb when there is no display), printing one line per
# finished inspection. Ctrl+C stops the station first, so that it saves its settings, then the
# virtual X server and the peers.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$STATION_ROOT"

usage() {
    cat <<'USAGE'
Usage: bash scripts/run-station.sh [--no-mission] [--display] [--build-only] [--no-build]
                                   [--help] [-- STATION OPTIONS]

Installs the packages, builds the station and its simulated peers (not the test suites), starts
MariaDB (with the demo products) and every simulated peer: the camera (model 3), the pan/tilt
head, the signal tower, the two streaming servers, the control server and station-web (the
results in a browser, on 127.0.0.1:8080 or STATION_WEB_PORT; its address is printed). Once every
peer listens, the station starts. The control server runs a looping mission: after the vehicle
information, an inspection start about every 20 s, alternating LOOP-A (judged NG: it hears the
camera's defect tone) and 루프-B (judged OK), with a head move between runs. One line is printed
per INSPECTION_COMPLETE.

Ctrl+C (or SIGTERM) ends the demo in order: the station gets SIGTERM and saves its settings,
then the virtual X server and the peers are stopped; the script then exits with status 0. When
the station ends by itself, the rest is stopped and the script exits with the station's status.

The demo never ends silently: a peer that does not come up (it ended, or did not listen within
STATION_PEER_WAIT_SECONDS, default 30) is named with its log and the station is not started
(status 1); a peer that ends by itself later, or a mission step that fails (a wait that runs out,
a start sent while the station is not connected), gets one line. Everything else keeps running.

Without a display (or without --display) the station runs inside Xvfb at 1920 x 1080 and a
screenshot of the screen is kept current every few seconds; its path is printed at the start.

Options:
  --no-mission   no mission: the control server only answers; run inspections with F2 or
                 STATION_MISSION=FILE (see scripts/missions/)
  --display      show the station on the current display ($DISPLAY) instead of Xvfb
  --build-only   install the packages and build what the demo runs, then stop
  --no-build     use the build folder as it is: no package installation, no build
  --help         this text
Everything after -- goes to acoustic-station.

Environment: ports, folders and display, for a demo beside another station (each has the
demo's value when unset):
USAGE
    station_demo_environment_help
    cat <<'USAGE'
  STATION_DEMO_DIR         the peers' and the station's logs and the screenshot (default
                           /tmp/station-demo)
And: STATION_MISSION (a mission file instead of the loop), STATION_CAMERA_REPLAY (a run
recording the camera serves instead of its scene), STATION_RECORD_RUNS (1: keep run
recordings), STATION_SCREENSHOT_SECONDS (default 5), STATION_PEER_WAIT_SECONDS (default 30).
USAGE
}

mission_loop=1
use_display=0
build_only=0
no_build=0
station_args=()
while [ $# -gt 0 ]; do
    case "$1" in
        -h | --help) usage; exit 0 ;;
        --no-mission) mission_loop=0 ;;
        --display) use_display=1 ;;
        --build-only) build_only=1 ;;
        --no-build) no_build=1 ;;
        --) shift; station_args=("$@"); break ;;
        *) echo "run-station.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
    esac
    shift
done
if [ "$use_display" = 1 ] && [ -z "${DISPLAY:-}" ]; then
    echo "run-station.sh: --display given, but DISPLAY is not set" >&2
    exit 2
fi

build=${STATION_BUILD_DIR:-$STATION_ROOT/build}
if [ "$no_build" = 0 ]; then
    station_install_packages
    echo "== building what the demo runs in $build: ${STATION_DEMO_TARGETS[*]}"
    station_build_targets "$build" "${STATION_DEMO_TARGETS[@]}"
fi
if [ "$build_only" = 1 ]; then
    exit 0
fi
for program in station/acoustic-station bin/camera-sim tools/control-sim/control-sim \
    tools/streaming-sim/streaming-sim tools/pantilt-sim/pantilt-sim bin/station-web; do
    if [ ! -x "$build/$program" ]; then
        echo "run-station.sh: $build/$program is missing: run without --no-build" >&2
        exit 2
    fi
done
station_start_services

demo_dir=${STATION_DEMO_DIR:-/tmp/station-demo}
mkdir -p "$demo_dir"
station_demo_environment
export STATION_TOWER_LIB=${STATION_TOWER_LIB:-$build/tools/tower-sim/libUx64_dllc.so}
if [ -z "${STATION_MISSION:-}" ] && [ "$mission_loop" = 1 ]; then
    export STATION_MISSION=$STATION_ROOT/scripts/missions/demo-loop.txt
    export STATION_MISSION_LOOP=1
    export STATION_CAMERA_DEFECT=${STATION_CAMERA_DEFECT:-always}
fi
bash "$STATION_ROOT/scripts/demo-settings.sh"

station_pid=""
screenshots_pid=""
report_pid=""
declare -A watcher_of=()

# The station first: SIGTERM lets it save its settings and finish its results; it needs a few
# seconds (its result writer alone gets 4 s), so it gets 20 before it is killed.
stop_station() {
    [ -n "$station_pid" ] || return 0
    if kill -TERM "$station_pid" 2>/dev/null; then
        for _ in $(seq 1 200); do
            kill -0 "$station_pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$station_pid" 2>/dev/null; then
            echo "== the station did not end within 20 s of SIGTERM: killed"
            kill -KILL "$station_pid" 2>/dev/null || true
        fi
    fi
    wait "$station_pid" 2>/dev/null || true
    station_pid=""
}
# Then what the station used: the screenshots, the X server, the peers, the report.
stop_the_rest() {
    local pid
    for pid in "$screenshots_pid" "${STATION_XVFB_PID:-}" "${watcher_of[@]}" "$report_pid"; do
        [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "$screenshots_pid" "${STATION_XVFB_PID:-}" "${watcher_of[@]}" "$report_pid"; do
        [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
    done
    screenshots_pid=""
    STATION_XVFB_PID=""
    watcher_of=()
    report_pid=""
}
on_stop() {
    # A second Ctrl+C does not cut the orderly stop short.
    trap '' INT TERM
    echo
    echo "== stopping: the station first (SIGTERM, it saves its settings), then the peers"
    stop_station
    stop_the_rest
    echo "== stopped"
    exit 0
}
trap on_stop INT TERM
trap 'stop_station; stop_the_rest' EXIT

# Runs one peer in a session of its own (Ctrl+C reaches neither the peer nor this watcher; the
# demo stops them after the station) and prints one line when the peer ends by itself.
watch_peer() {
    local script=$1 name=$2 log=$3 status=0 how
    trap '' INT
    setsid bash "$script" "$build" > "$log" 2>&1 &
    peer_pid=$!
    trap 'kill "$peer_pid" 2>/dev/null; wait "$peer_pid" 2>/dev/null; exit 0' TERM
    # The line below says it; the shell's own note about a killed job would only add noise.
    wait "$peer_pid" 2>/dev/null || status=$?
    if [ "$status" -gt 128 ]; then
        how="was killed by SIG$(kill -l $((status - 128)) 2>/dev/null || echo $((status - 128)))"
    else
        how="exited with status $status"
    fi
    printf '%s peer %s %s; its log: %s\n' "$(date +%H:%M:%S)" "$name" "$how" "$log"
}

# What each peer prints once it listens (or, for the head, once its port exists).
peer_ready() {
    local name=$1 log=$demo_dir/$1.log
    case "$name" in
        camera) grep -qF "listening on 127.0.0.1:$STATION_CAMERA_PORT " "$log" ;;
        control) grep -qF "listening on 127.0.0.1:$STATION_CONTROL_PORT" "$log" ;;
        streaming)
            grep -qF "top listening on 127.0.0.1:${STATION_STREAMING_PORTS%%,*}" "$log" &&
                grep -qF "bottom listening on 127.0.0.1:${STATION_STREAMING_PORTS##*,}" "$log"
            ;;
        pantilt) grep -qF "ready $STATION_SERIAL_DIR/COM" "$log" ;;
        web) grep -qF "station-web: listening on " "$log" ;;
        *) true ;;
    esac
}

# Until every peer is up; false, with one line naming the peer, when one ended first or did not
# come up in time.
wait_for_peers() {
    local limit=${STATION_PEER_WAIT_SECONDS:-30} name waiting
    local deadline=$((SECONDS + limit))
    while :; do
        waiting=()
        for name in "${!watcher_of[@]}"; do
            peer_ready "$name" && continue
            if ! kill -0 "${watcher_of[$name]}" 2>/dev/null; then
                printf '%s peer %s ended before it came up (%s); the station is not started\n' \
                    "$(date +%H:%M:%S)" "$name" "$(tail -n 1 "$demo_dir/$name.log")"
                return 1
            fi
            waiting+=("$name")
        done
        [ ${#waiting[@]} -gt 0 ] || return 0
        if [ "$SECONDS" -ge "$deadline" ]; then
            printf '%s peer %s did not come up within %s s; the station is not started; its log: %s\n' \
                "$(date +%H:%M:%S)" "${waiting[0]}" "$limit" "$demo_dir/${waiting[0]}.log"
            return 1
        fi
        sleep 0.1
    done
}

for peer in "$STATION_ROOT"/scripts/peers/*.sh; do
    [ -e "$peer" ] || continue
    name=$(basename "$peer" .sh)
    : > "$demo_dir/$name.log"
    watch_peer "$peer" "$name" "$demo_dir/$name.log" &
    watcher_of[$name]=$!
done
echo "== peers started; their logs: $demo_dir/{camera,control,pantilt,streaming,web}.log"
echo "== camera 127.0.0.1:$STATION_CAMERA_PORT, control 127.0.0.1:$STATION_CONTROL_PORT," \
    "streaming 127.0.0.1:${STATION_STREAMING_PORTS/,/ and }, head $STATION_SERIAL_DIR/COM1"
if [ -n "${STATION_MISSION:-}" ]; then
    echo "== mission: $STATION_MISSION$([ "${STATION_MISSION_LOOP:-0}" = 1 ] && echo ' (looping)')"
fi
if ! wait_for_peers; then
    exit 1
fi
web_address=$(grep -oE 'listening on http://[^ ]+' "$demo_dir/web.log" | head -n 1)
echo "== results in a browser (station-web): ${web_address#listening on }"

# One line per INSPECTION_COMPLETE the control server received, and one per failed mission step.
report_completions() {
    local line id="" result="" inside=0
    while IFS= read -r line; do
        case "$line" in
            "control-sim: script line "*)
                printf '%s mission step failed: %s (%s)\n' "$(date +%H:%M:%S)" \
                    "${line#control-sim: }" "$demo_dir/control.log"
                ;;
            *"<CMD_ID>INSPECTION_COMPLETE</CMD_ID>"*) inside=1; id=""; result="" ;;
            *"<CMD_ID>"*) inside=0 ;;
            *"<INSPECTION_ID>"*) id=${line#*<INSPECTION_ID>}; id=${id%%<*} ;;
            *"<RESULT>"*) result=${line#*<RESULT>}; result=${result%%<*} ;;
            *"<MISSION_ID>"*)
                if [ "$inside" = 1 ]; then
                    local mission=${line#*<MISSION_ID>}
                    mission=${mission%%<*}
                    printf '%s INSPECTION_COMPLETE inspection %s %s mission %s\n' \
                        "$(date +%H:%M:%S)" "$id" "$([ "$result" = 1 ] && echo NG || echo OK)" \
                        "$mission"
                    inside=0
                fi
                ;;
        esac
    done < <(tail -n +1 -F --pid=$$ "$demo_dir/control.log" 2>/dev/null)
}
report_completions &
report_pid=$!

if [ "$use_display" = 0 ]; then
    station_start_xvfb "$demo_dir"
    echo "== no display: the station runs under Xvfb on $DISPLAY (screen 1920x1080)"
    echo "== current screenshot: $demo_dir/screen.png (every ${STATION_SCREENSHOT_SECONDS:-5} s)"
fi
echo "== every peer listens; the station starts; its output: $demo_dir/station.log"
# In a session of its own: Ctrl+C reaches this script, which stops the station in order.
setsid "$build/station/acoustic-station" "${station_args[@]}" > "$demo_dir/station.log" 2>&1 \
    </dev/null &
station_pid=$!

if [ "$use_display" = 0 ]; then
    # Written beside and renamed, so a reader never sees half a picture.
    take_screenshots() {
        trap 'exit 0' TERM
        while sleep "${STATION_SCREENSHOT_SECONDS:-5}"; do
            if import -window root "$demo_dir/screen.tmp.png" 2>/dev/null; then
                mv -f "$demo_dir/screen.tmp.png" "$demo_dir/screen.png"
            fi
        done
    }
    take_screenshots &
    screenshots_pid=$!
fi

status=0
wait "$station_pid" || status=$?
station_pid=""
echo "== the station ended by itself with status $status; stopping the peers"
stop_the_rest
exit "$status"
