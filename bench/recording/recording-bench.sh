#!/usr/bin/env bash
# Run recordings of the demo, measured end to end (never run by CI): the demo with recordings on
# and a few DEMO-A1 runs (the model-3 camera at its full rate), then for each recording its size
# on disk per second of run, its compression ratio, the writer's CPU share and the receive ring's
# overflows; the memory station-evaluate needs to judge the largest one; and the replay of an NG
# recording into the station, whose run must be judged NG again.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/common.sh"

usage() {
    cat <<'USAGE'
Usage: bash bench/recording/recording-bench.sh [--runs N] [--out FOLDER] [--help]

  --runs  DEMO-A1 runs to record, one every 37 s or so (default 2: the demo camera's defect
          makes the first NG and the second OK)
  --out   folder for the logs, the recordings and summary.txt (default /tmp/recording-bench)

Runs scripts/run-station.sh --no-build twice on free ports and folders of its own (so it runs
beside the demo): once recording the runs, once replaying the first NG recording through the
camera for one more DEMO-A1 run. Needs the build (STATION_BUILD_DIR, default build; a Release
build measures what the field runs) with the station, its simulators, camera-dump and
station-evaluate. The summary is printed and kept in summary.txt.
USAGE
}

runs=2
out=/tmp/recording-bench
while [ $# -gt 0 ]; do
    case "$1" in
        -h | --help) usage; exit 0 ;;
        --runs) runs=${2:?}; shift ;;
        --out) out=${2:?}; shift ;;
        *) echo "recording-bench.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
    esac
    shift
done
build=${STATION_BUILD_DIR:-$root/build}
export STATION_BUILD_DIR=$build
for program in bin/camera-dump bin/station-evaluate; do
    [ -x "$build/$program" ] || { echo "recording-bench.sh: $build/$program is missing" >&2; exit 1; }
done

# The first of four consecutive ports that no socket uses now.
free_port_base() {
    local base port used
    for _ in $(seq 1 50); do
        base=$((20000 + RANDOM % 30000))
        used=0
        for port in $(seq "$base" $((base + 3))); do
            awk -v p="$(printf ':%04X' "$port")" 'index($2, p) == length($2) - 4 {found = 1}
                END {exit !found}' /proc/net/tcp /proc/net/tcp6 2>/dev/null && used=1
        done
        [ "$used" = 1 ] || { echo "$base"; return 0; }
    done
    return 1
}

rm -rf "$out"
mkdir -p "$out/run"
chmod 700 "$out/run"
base=$(free_port_base)
export STATION_CAMERA_PORT=$base STATION_CONTROL_PORT=$((base + 1))
export STATION_STREAMING_PORTS=$((base + 2)),$((base + 3))
export STATION_SERIAL_DIR=$out/serial STATION_STREAMING_DIR=$out/streaming
export STATION_TOWER_SIM_LOG=$out/tower.log STATION_RESULTS_DIR=$out/results
export STATION_WEB_PORT=0
export XDG_CONFIG_HOME=$out/config XDG_STATE_HOME=$out/state XDG_RUNTIME_DIR=$out/run
export STATION_RECORD_RUNS=1

# demo <name> <mission> <completions> [extra environment...]: the demo until the control server
# got that many INSPECTION_COMPLETE (or 100 s per run passed), then Ctrl+C.
demo() {
    local name=$1 mission=$2 wanted=$3
    shift 3
    export STATION_DEMO_DIR=$out/$name
    set -m
    env "$@" STATION_MISSION="$mission" bash "$root/scripts/run-station.sh" --no-build \
        > "$out/$name.out" 2>&1 &
    local pid=$!
    set +m
    local deadline=$((SECONDS + 60 + 100 * wanted))
    while [ "$(grep -c 'INSPECTION_COMPLETE inspection' "$out/$name.out" || true)" -lt "$wanted" ]; do
        if ! kill -0 "$pid" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
            echo "recording-bench.sh: the $name demo did not complete its runs; see $out/$name.out" >&2
            break
        fi
        sleep 1
    done
    kill -INT -- "-$pid" 2>/dev/null || true
    wait "$pid" || true
}

echo "== recording $runs DEMO-A1 runs (logs in $out/record)"
mission=$out/record-mission.txt
{
    echo "wait-connect 60"
    echo "sleep 5"
    for n in $(seq 1 "$runs"); do
        echo "send start DEMO-A1 {n}0$n BENCH-{n}-$n"
        echo "wait INSPECTION_START_ACK 10"
        echo "wait INSPECTION_COMPLETE 60"
        echo "sleep 7"
    done
} > "$mission"
demo record "$mission" "$runs"

mapfile -t recordings < <(find "$out/results" -name '*_TOP.rec' | sort)
[ ${#recordings[@]} -gt 0 ] || { echo "recording-bench.sh: no recording was kept" >&2; exit 1; }
overflows=$(grep -c 'Queue Overflow' "$out/record/station.log" || true)

echo "== judging and measuring ${#recordings[@]} recordings"
largest=""
largest_bytes=0
{
    printf '%-6s %12s %12s %7s %8s %10s %10s  %s\n' verdict camera_B file_B ratio run_s \
        disk_B/s camera_B/s recording
    for file in "${recordings[@]}"; do
        chunks=$("$build/bin/camera-dump" "$file" | sed -n 's/^chunks: [0-9]* chunks, \([0-9]*\) bytes, \([0-9.]*\) s$/\1 \2/p')
        camera=${chunks% *}
        seconds=${chunks#* }
        size=$(stat -c %s "$file")
        verdict=$(case "$file" in */NG/*) echo NG ;; */PASS/*) echo OK ;; *) echo - ;; esac)
        awk -v c="$camera" -v f="$size" -v s="$seconds" -v v="$verdict" -v p="$file" \
            'BEGIN {printf "%-6s %12d %12d %7.1f %8.1f %10.0f %10.0f  %s\n", v, c, f, c / f, s, f / s, c / s, p}'
        if [ "$camera" -gt "$largest_bytes" ]; then
            largest_bytes=$camera
            largest=$file
        fi
    done
} > "$out/recordings.txt"
cat "$out/recordings.txt"

# Judged again, each as the station judged it, with the memory it takes.
judged=""
for file in "${recordings[@]}"; do
    /usr/bin/time -f '%M %e' -o "$out/time.txt" "$build/bin/station-evaluate" --product DEMO-A1 \
        --db-host 127.0.0.1 "$file" > "$out/evaluate.txt" 2>&1 || true
    verdict=$(awk 'NR == 3 {print $1}' "$out/evaluate.txt")
    read -r kib seconds < "$out/time.txt"
    judged+="$(printf '%-6s %8d KiB %6.1f s  %s' "$verdict" "$kib" "$seconds" "$file")"$'\n'
    [ "$file" = "$largest" ] && largest_kib=$kib
done

ng=$(printf '%s\n' "${recordings[@]}" | grep -m 1 '/NG/' || true)
replayed="no NG recording to replay"
if [ -n "$ng" ]; then
    echo "== replaying $ng for one more DEMO-A1 run (logs in $out/replay)"
    replay_mission=$out/replay-mission.txt
    printf '%s\n' "wait-connect 60" "sleep 5" "send start DEMO-A1 {n}09 REPLAY-{n}" \
        "wait INSPECTION_START_ACK 10" "wait INSPECTION_COMPLETE 60" > "$replay_mission"
    demo replay "$replay_mission" 1 STATION_CAMERA_REPLAY="$ng" STATION_RECORD_RUNS=0
    replayed=$(grep -m 1 'INSPECTION_COMPLETE inspection' "$out/replay.out" || echo "no verdict")
fi

{
    echo "recording bench: $runs DEMO-A1 runs of the model-3 demo camera, $(nproc) cores"
    echo "recordings (camera_B: what the camera sent; file_B: on disk; run_s: first to last chunk):"
    sed 's/^/  /' "$out/recordings.txt"
    echo "writer (the station's log, per kept recording):"
    grep -o 'Run recording kept: .*' "$out/record/station.log" | sed 's/^/  /' || true
    echo "receive ring overflows during the runs: $overflows"
    echo "judged again with station-evaluate --product DEMO-A1 (verdict, peak resident memory, time):"
    printf '%s' "$judged" | sed 's/^/  /'
    echo "memory to judge the largest recording ($largest_bytes camera bytes): ${largest_kib:-?} KiB"
    echo "replay of $ng: $replayed"
} | tee "$out/summary.txt"
