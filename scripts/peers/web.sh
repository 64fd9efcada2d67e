#!/usr/bin/env bash
# The demo's results in a browser: station-web on 127.0.0.1:8080 (STATION_WEB_PORT; 0 takes a free
# port, which it prints), reading the demo's results through the read-only account and serving the
# pictures and recordings under the demo's result folder. Usage: web.sh <build dir> [options]
set -euo pipefail
build=${1:?usage: web.sh <build dir> [station-web options]}
shift
exec "$build/bin/station-web" --listen 127.0.0.1 --port "${STATION_WEB_PORT:-8080}" \
    --result-root "${STATION_RESULTS_DIR:-/var/tmp/station-results}" "$@" </dev/null
