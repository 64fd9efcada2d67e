#!/usr/bin/env bash
# Soak of the whole station (never run by CI): the real acoustic-station under Xvfb with every
# simulated peer, the model-3 camera at its full rate, a remote run every 15 s alternating the two
# looping demo engines, and both streaming servers receiving pictures. It samples the resident
# memory and CPU share of the station it started, reads the UI thread's lateness from the
# station's probe, and at the end checks that every started run was recorded.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/common.sh"

usage() {
    cat <<'USAGE'
Usage: bash bench/soak/soak.sh [--duration SECONDS] [--cadence SECONDS] [--out FOLDER]

  --duration  how long the runs go on (default 3600)
  --cadence   seconds between two remote starts (default 15; the engines run 8 s each)
  --out       folder for the logs, samples.csv and summary.txt (default /tmp/station-soak); the
              station's settings, result journal, lock, results, head port and pictures go there too

Needs the build (bash scripts/run-station.sh --build-only builds what it runs). MariaDB is started
and provisioned as for the demo. The station it measures is the one it started (its process, not
the newest station on the machine), and its rows are told from any other station's by the soak's
own vehicle code. The summary is printed and kept in summary.txt.

Environment: the ports and the display, so that the soak runs beside the demo or another station
(each has the demo's value when unset; the folders are under --out):
USAGE
    station_demo_environment_help | grep -E 'PORT|DISPLAY|BUILD_DIR'
}

duration=3600
cadence=15
out=/tmp/station-soak
while [ $# -gt 0 ]; do
    case "$1" in
        -h | --help) usage; exit 0 ;;
        --duration) duration=${2:?}; shift ;;
        --cadence) cadence=${2:?}; shift ;;
        --out) out=${2:?}; shift ;;
        *) echo "soak.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
    esac
    shift
done

build=${STATION_BUILD_DIR:-$root/build}
[ -x "$build/station/acoustic-station" ] || { echo "soak.sh: $build has no station" >&2; exit 1; }
station_start_services >/dev/null
rm -rf "$out"
mkdir -p "$out/config" "$out/results" "$out/state" "$out/run"
chmod 700 "$out/run"

# Own settings, journal and lock: the looping demo engines, the simulated camera and head,
# results in $out.
export XDG_CONFIG_HOME=$out/config XDG_STATE_HOME=$out/state XDG_RUNTIME_DIR=$out/run
export STATION_SERIAL_DIR=$out/serial STATION_STREAMING_DIR=$out/streaming
export STATION_TOWER_SIM_LOG=$out/tower.log STATION_RESULTS_DIR=$out/results
station_demo_environment
conf="$XDG_CONFIG_HOME/로컬 애플리케이션 마법사에서 생성된 애플리케이션/acoustic-station.conf"
mkdir -p "$(dirname "$conf")"
cat > "$conf" <<CONF
[Vorn_Test_01_2ch]
Product_Name=LOOP-A
Sensor_Default_Ip_0=127.0.0.1
Phonolux_Video_Color=1
Motor_Port=1
FolderName_Result=$out/results
CONF
export STATION_TOWER_LIB=$build/tools/tower-sim/libUx64_dllc.so
export STATION_UI_PROBE=1
# The rows of this soak carry its own vehicle code.
ugv_code=SOAK-$$

# A start every $cadence s, by the clock (no waits), so the cadence never drifts.
mission=$out/mission.txt
cat > "$mission" <<MISSION
wait-connect 60
send start LOOP-A {n}1 SOAK-{n}-A
sleep $cadence
send start 루프-B {n}2 SOAK-{n}-B
sleep $cadence
MISSION

pids=()
station=""
cleanup() {
    [ -n "$station" ] && kill -TERM "$station" 2>/dev/null || true
    [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
}
trap cleanup EXIT
STATION_CAMERA_DEFECT=always bash "$root/scripts/peers/camera.sh" "$build" > "$out/camera.log" 2>&1 &
pids+=($!)
bash "$root/scripts/peers/pantilt.sh" "$build" > "$out/pantilt.log" 2>&1 &
pids+=($!)
bash "$root/scripts/peers/streaming.sh" "$build" > "$out/streaming.log" 2>&1 &
pids+=($!)
for ready in "camera.log:listening on 127.0.0.1:$STATION_CAMERA_PORT " \
    "pantilt.log:ready $STATION_SERIAL_DIR/COM" \
    "streaming.log:bottom listening on 127.0.0.1:${STATION_STREAMING_PORTS##*,}"; do
    station_wait_for_text "$out/${ready%%:*}" "${ready#*:}" 30 ||
        { echo "soak.sh: a peer did not come up; see $out/${ready%%:*}" >&2; exit 1; }
done
station_start_xvfb "$out"
pids+=("$STATION_XVFB_PID")
started_at=$(date '+%Y-%m-%d %H:%M:%S')
# Started here, so that this is the process measured, whatever else runs on the machine.
"$build/station/acoustic-station" > "$out/station.log" 2>&1 </dev/null &
station=$!
sleep 3
kill -0 "$station" 2>/dev/null || { echo "soak.sh: the station did not start; see $out/station.log" >&2; exit 1; }
"$build/tools/control-sim/control-sim" --port "$STATION_CONTROL_PORT" --ugv-code "$ugv_code" \
    --quiet-status --script "$mission" --loop > "$out/control.log" 2>&1 </dev/null &
control=$!
pids+=($control)
echo "soak: station pid $station (started by this soak), $duration s, a start every $cadence s; logs in $out"

# Samples every 10 s: elapsed, resident memory and the CPU share since the previous sample.
ticks=$(getconf CLK_TCK)
echo "elapsed_s,rss_kib,cpu_percent" > "$out/samples.csv"
cpu_of() { awk '{print $14 + $15}' "/proc/$station/stat"; }
last_cpu=$(cpu_of)
begin=$(date +%s)
last=$begin
while :; do
    sleep 10
    kill -0 "$station" 2>/dev/null || { echo "soak: the station ended early" >&2; break; }
    now=$(date +%s)
    cpu=$(cpu_of)
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$station/status")
    share=$(awk -v c=$((cpu - last_cpu)) -v t="$ticks" -v s=$((now - last)) \
        'BEGIN {printf "%.1f", 100 * c / t / s}')
    echo "$((now - begin)),$rss,$share" >> "$out/samples.csv"
    last_cpu=$cpu
    last=$now
    [ $((now - begin)) -ge "$duration" ] && break
done

# No new start; the last run finishes and is recorded, then the station is stopped as a service.
kill "$control" 2>/dev/null || true
sleep 12
kill -TERM "$station" 2>/dev/null || true
for _ in $(seq 100); do kill -0 "$station" 2>/dev/null || break; sleep 0.1; done
wait "$station" 2>/dev/null || true
station=""

starts=$(grep -c -E '^-> .* INSPECTION_START$' "$out/control.log" || true)
acks=$(grep -c -E '^<- .* INSPECTION_START_ACK$' "$out/control.log" || true)
completes=$(grep -c -E '^<- .* INSPECTION_COMPLETE$' "$out/control.log" || true)
recorded=$(mysql -uroot -pacoustic -h127.0.0.1 -N -e "SELECT COUNT(*) FROM vorn_alpha_v1_ch2.t_inspection WHERE ugv_id = '$ugv_code' AND product_name IN ('LOOP-A', '루프-B') AND created_at >= '$started_at'" 2>/dev/null || echo "?")
{
    echo "duration: $duration s, a start every $cadence s, $(nproc) cores"
    awk -F, 'NR == 2 {first = $2} NR > 1 {last = $2; n++; cpu += $3; if ($2 > max) max = $2}
             END {printf "resident memory: first %d KiB, last %d KiB, highest %d KiB\n", first, last, max;
                  if (n) printf "CPU share: %.1f %% of one core on average\n", cpu / n}' "$out/samples.csv"
    # A soak shorter than a minute has no probe line yet.
    { grep -o 'lateness p99 [0-9]* ms, max [0-9]* ms' "$out/station.log" || true; } |
        awk '{p = $3; m = $6; if (p > pm) pm = p; if (m > mm) mm = m; n++}
             END {printf "UI lateness over %d minutes: p99 up to %d ms, maximum %d ms\n", n, pm, mm}'
    echo "runs: $starts started, $acks acknowledged, $completes completed, $recorded recorded"
    if [ "$recorded" = "$acks" ] && [ "$acks" = "$starts" ]; then
        echo "every started run was recorded"
    else
        echo "RUNS LOST: started $starts, recorded $recorded"
    fi
} | tee "$out/summary.txt"
