#!/usr/bin/env bash
# The soak measures the station it started, not the newest station of the machine: a process
# named acoustic-station that is already running (another user's station, here a stand-in) is
# left alone, and the samples are the soak's own station's. It runs on ports of its own.
# Usage: soak-own-station.sh <build dir>  (with the station and the simulators built)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?usage: soak-own-station.sh <build dir>}
source "$root/tests/scripts/script-test-support.sh"
work=$(mktemp -d /tmp/soak-own-station.XXXXXX)
decoy=""
finish() {
    [ -z "$decoy" ] || kill "$decoy" 2>/dev/null || true
    if [ "$failures" = 0 ]; then rm -rf "$work"; else echo "kept for a look: $work"; fi
}
trap finish EXIT
base=$(free_port_base 4)
export STATION_CAMERA_PORT=$base STATION_CONTROL_PORT=$((base + 1))
export STATION_STREAMING_PORTS=$((base + 2)),$((base + 3)) STATION_BUILD_DIR=$build

# Another "station", newer than anything else of that name, started before the soak.
cp "$(command -v sleep)" "$work/acoustic-station"
"$work/acoustic-station" 600 &
decoy=$!

bash "$root/bench/soak/soak.sh" --duration 10 --cadence 10 --out "$work/soak" > "$work/soak.out" 2>&1 ||
    fail "the soak failed"
cat "$work/soak.out"
measured=$(sed -n 's/^soak: station pid \([0-9]*\).*/\1/p' "$work/soak.out")
[ -n "$measured" ] || fail "the soak named no station"
[ "$measured" != "$decoy" ] || fail "the soak measured the other process ($decoy)"
rss=$(awk -F, 'NR == 2 {print $2}' "$work/soak/samples.csv")
echo "sampled resident memory: ${rss:-none} KiB"
[ -n "$rss" ] && [ "$rss" -gt 20000 ] || fail "the sample ($rss KiB) is not a station's"
grep -q "listening on 127.0.0.1:$base " "$work/soak/camera.log" || fail "the camera is not on port $base"
[ "$failures" = 0 ] || exit 1
echo "the soak measured the station it started"
