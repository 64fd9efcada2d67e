#!/usr/bin/env bash
# The main command builds only what the demo runs: run-station.sh --build-only asks the build for
# the station and its simulated peers by name, and those targets compile no test suite.
# Usage: demo-build-targets.sh <build dir>  (a configured build folder, for the build graph)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?usage: demo-build-targets.sh <build dir>}
source "$root/tests/scripts/script-test-support.sh"
work=$(mktemp -d /tmp/demo-build-targets.XXXXXX)
trap 'rm -rf "$work"' EXIT

# A cmake that notes what it is asked, so that nothing is built here.
mkdir -p "$work/bin"
cat > "$work/bin/cmake" <<FAKE
#!/bin/sh
echo "\$*" >> "$work/cmake.log"
FAKE
chmod +x "$work/bin/cmake"
PATH=$work/bin:$PATH STATION_BUILD_DIR=$work/build bash "$root/scripts/run-station.sh" --build-only \
    > "$work/run.out" 2>&1 || { cat "$work/run.out"; fail "run-station.sh --build-only failed"; }
targets="acoustic-station camera-sim control-sim streaming-sim pantilt-sim tower-sim station-web"
builds=$(grep -- '--build' "$work/cmake.log" || true)
echo "asked to build: $builds"
[ "$(wc -l <<<"$builds")" = 1 ] || fail "one build expected"
grep -qE -- "--build $work/build --parallel [0-9]+ --target $targets\$" <<<"$builds" ||
    fail "the build does not name exactly the demo's targets"

# What those targets compile, by the real build graph.
demo=$(ninja -C "$build" -t commands $targets)
all=$(ninja -C "$build" -t commands all)
suites=$(grep -c '/tests/' <<<"$demo" || true)
echo "the demo's targets: $(wc -l <<<"$demo") commands ($suites of the tests), all: $(wc -l <<<"$all")"
[ "$suites" = 0 ] || fail "the demo's targets compile $suites test files"
[ "$(wc -l <<<"$demo")" -lt $(($(wc -l <<<"$all") / 2)) ] || fail "the demo builds most of everything"
[ "$failures" = 0 ] || exit 1
echo "the main command builds only what the demo runs"
