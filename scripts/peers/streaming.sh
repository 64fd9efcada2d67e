#!/usr/bin/env bash
# The demo's two streaming servers: streaming-sim on 127.0.0.1:13308 (top view) and 13309 (bottom
# view; STATION_STREAMING_PORTS=TOP,BOTTOM), keeping the last picture of each as top.jpg and
# bottom.jpg in /tmp/station-streaming (STATION_STREAMING_DIR).
# Usage: streaming.sh <build dir> [streaming-sim options]
set -euo pipefail
build=${1:?usage: streaming.sh <build dir> [streaming-sim options]}
shift
ports=${STATION_STREAMING_PORTS:-13308,13309}
exec "$build/tools/streaming-sim/streaming-sim" --port-top "${ports%%,*}" \
    --port-bottom "${ports##*,}" --out "${STATION_STREAMING_DIR:-/tmp/station-streaming}" \
    --report-seconds 30 "$@" </dev/null
