#!/usr/bin/env bash
# The demo on ports and folders of its own (as beside another station): a peer that cannot come up
# keeps the station from starting and is named; otherwise every peer listens on the given ports
# before the station starts, and Ctrl+C (SIGINT to the demo's process group, as a terminal sends
# it) stops the station first, so that it saves its settings, then the X server and the peers,
# and the demo exits with status 0.
# Usage: demo-ctrl-c.sh <build dir>  (with the station and the simulators built)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?usage: demo-ctrl-c.sh <build dir>}
source "$root/tests/scripts/script-test-support.sh"
work=$(mktemp -d /tmp/demo-ctrl-c.XXXXXX)
demo=""
finish() {
    # A demo still running after a failure is stopped the way it stops itself, then for good.
    if [ -n "$demo" ]; then
        kill -TERM -- "-$demo" 2>/dev/null || true
        wait_for 40 bash -c "! kill -0 $demo 2>/dev/null" || kill -KILL -- "-$demo" 2>/dev/null || true
    fi
    if [ "$failures" = 0 ]; then rm -rf "$work"; else echo "kept for a look: $work"; fi
}
trap finish EXIT
base=$(free_port_base 4)
own_demo_environment "$work" "$base"
export STATION_BUILD_DIR=$build
conf="$XDG_CONFIG_HOME/로컬 애플리케이션 마법사에서 생성된 애플리케이션/acoustic-station.conf"
leftovers() {
    pgrep -a -f -- "--port $STATION_CAMERA_PORT|--port $STATION_CONTROL_PORT|--port-top ${STATION_STREAMING_PORTS%%,*}|--dir $STATION_SERIAL_DIR|--result-root $STATION_RESULTS_DIR" || true
}

# A camera that cannot serve its recording: named, and no station.
printf 'ACRUNREC' > "$work/broken.rec"
status=0
STATION_CAMERA_REPLAY=$work/broken.rec bash "$root/scripts/run-station.sh" --no-build --no-mission \
    > "$work/broken.out" 2>&1 || status=$?
cat "$work/broken.out"
[ "$status" = 1 ] || fail "a peer that cannot come up ends the demo with status $status, not 1"
grep -q 'peer camera ended before it came up (camera-sim: cannot replay .*: the header is cut short' \
    "$work/broken.out" || fail "no line names the camera that did not come up"
[ ! -e "$STATION_DEMO_DIR/station.log" ] || fail "the station was started without its camera"
[ -z "$(leftovers)" ] || fail "peers left running: $(leftovers)"

# The demo itself, as its own process group, as a terminal runs it.
set -m
bash "$root/scripts/run-station.sh" --no-build > "$work/demo.out" 2>&1 &
demo=$!
set +m
station_log=$STATION_DEMO_DIR/station.log
wait_for 90 grep -q 'station connected from' "$STATION_DEMO_DIR/control.log" ||
    fail "the station never reached the control server on port $STATION_CONTROL_PORT"
wait_for 60 test -s "$STATION_STREAMING_DIR/top.jpg" ||
    fail "no picture reached the streaming server on port ${STATION_STREAMING_PORTS%%,*}"
grep -q "listening on 127.0.0.1:$STATION_CAMERA_PORT " "$STATION_DEMO_DIR/camera.log" ||
    fail "the camera does not listen on $STATION_CAMERA_PORT"
grep -q 'station connected' "$STATION_DEMO_DIR/camera.log" || fail "the station never reached the camera"
# The station started once every peer listened: its first connect to the camera succeeded.
if grep -q 'took no connection' "$station_log"; then
    fail "the station tried the camera before it listened"
fi
# The demo prints station-web's address, and the overview answers there.
web=$(grep -oE 'results in a browser \(station-web\): http://127\.0\.0\.1:[0-9]+/' "$work/demo.out" |
    grep -oE 'http://.*' || true)
[ -n "$web" ] || fail "the demo did not print station-web's address"
[ -z "$web" ] || curl -fsS -o /dev/null "$web" || fail "station-web's overview did not answer at $web"
display=$(head -n 1 "$STATION_DEMO_DIR/xvfb.display")

kill -INT -- "-$demo"
status=0
wait "$demo" || status=$?
demo=""
cat "$work/demo.out"
[ "$status" = 0 ] || fail "Ctrl+C ended the demo with status $status"
grep -q '== stopping: the station first' "$work/demo.out" || fail "the demo did not stop in order"
if grep -q 'X11 connection' "$station_log"; then
    fail "the X server went away under the station: $(grep 'X11 connection' "$station_log")"
fi
grep -q '^Spectrum_MAX_DB=' "$conf" || fail "the station did not save its settings: $(cat "$conf")"
if xdpyinfo -display ":$display" >/dev/null 2>&1; then
    fail "the virtual X server :$display is still running"
fi
[ -z "$(leftovers)" ] || fail "left running after Ctrl+C: $(leftovers)"
[ "$failures" = 0 ] || exit 1
echo "the demo ran on its own ports and stopped in order on Ctrl+C"
