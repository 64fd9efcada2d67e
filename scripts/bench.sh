#!/usr/bin/env bash
# The station's performance figures in one command (never run by CI): installs what the benches
# need, builds a Release build folder of its own, runs every benchmark pinned to one core, then
# measures the station itself streaming and running under the model-3 camera simulator, and
# prints the figures beside their goals.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$STATION_ROOT"

usage() {
    cat <<'USAGE'
Usage: bash scripts/bench.sh [--quick] [--seconds N] [--profile] [--no-build] [--no-benches]
                             [--no-station] [--out FOLDER] [--help]

Installs the packages (those of scripts/packages/ and bench/packages.txt: OpenCV for the picture
bench's reference demosaic, perf, jq), builds the station, its simulators and every bench in a
Release build folder of its own (build-bench), and runs each bench pinned to core 1
(taskset -c 1). Then it starts the station on an Xvfb server of its own (1920 x 1080, the station
full screen) beside camera-sim model 3 at its default rate, the head, both streaming servers and
control-sim starting one run after the other, and measures over 3 minutes of streaming and
running: the station's CPU share, each of its threads' share (/proc/PID/task/*/stat; the UI
thread is the one whose id is the process id) and the UI thread's lateness (the station's probe,
p99 and maximum). The table of figures, goals and what this machine measured is printed and
kept in summary.txt.

  --quick       60 s of station measurement instead of 180
  --seconds N   N s of station measurement
  --profile     after the measurement, 20 s of perf record on the station (its hottest
                functions go to profile.txt)
  --no-build    use the build folder as it is
  --no-benches  skip the benches (the station only)
  --no-station  skip the station (the benches only)
  --out FOLDER  logs, bench output and summary.txt (default /tmp/station-bench)

Environment: STATION_BENCH_BUILD_DIR (default build-bench). The station runs on free ports and
folders of its own, so the demo or another station may run meanwhile; other load on the machine
shows in the figures.
USAGE
}

seconds=180
profile=0
build_it=1
run_benches=1
run_station=1
out=/tmp/station-bench
while [ $# -gt 0 ]; do
    case "$1" in
        -h | --help) usage; exit 0 ;;
        --quick) seconds=60 ;;
        --seconds) seconds=${2:?}; shift ;;
        --profile) profile=1 ;;
        --no-build) build_it=0 ;;
        --no-benches) run_benches=0 ;;
        --no-station) run_station=0 ;;
        --out) out=${2:?}; shift ;;
        *) echo "bench.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
    esac
    shift
done
build=${STATION_BENCH_BUILD_DIR:-$STATION_ROOT/build-bench}
bench_targets=(picture_bench graph_bench page_bench sensor-decode-bench storage_bench recording_bench)

if [ "$build_it" = 1 ]; then
    station_install_packages
    missing=()
    while read -r pkg; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done < <(sed 's/#.*//' "$STATION_ROOT/bench/packages.txt" | awk 'NF {print $1}')
    if [ ${#missing[@]} -gt 0 ]; then
        echo "== installing: ${missing[*]}"
        sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
    echo "== building in $build (Release)"
    cmake -S "$STATION_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_COMPILER_LAUNCHER="$(command -v ccache || true)" >/dev/null
    cmake --build "$build" --parallel "$(nproc)" --target "${STATION_DEMO_TARGETS[@]}" "${bench_targets[@]}"
fi
rm -rf "$out"
mkdir -p "$out/benches"

# ---- benches, each alone on core 1
if [ "$run_benches" = 1 ]; then
    station_start_services >/dev/null
    for target in "${bench_targets[@]}"; do
        program=$(find "$build/bench" -type f -name "$target" -perm -u+x | head -n 1)
        [ -n "$program" ] || { echo "bench.sh: $target is not built in $build" >&2; continue; }
        echo "== $target (taskset -c 1)"
        QT_QPA_PLATFORM=offscreen taskset -c 1 "$program" --benchmark_out_format=json \
            --benchmark_out="$out/benches/$target.json" 2>&1 | tee "$out/benches/$target.txt" ||
            echo "bench.sh: $target failed" >&2
    done
fi

# bench_ms <regex of benchmark names> [exclude regex]: the first matching benchmark's CPU time per
# iteration in ms (its median when it ran repeated), or "?". CPU time, not wall time: on a shared
# machine the wall time also counts other processes' turns on the core.
bench_ms() {
    local include=$1 exclude=${2:-^$} file
    for file in "$out"/benches/*.json; do
        [ -e "$file" ] || continue
        jq -r --arg inc "$include" --arg exc "$exclude" '
            [.benchmarks[] | select((.run_name // .name) | test($inc)) | select((.run_name // .name) | test($exc) | not)
                | select(.run_type == "iteration" or .aggregate_name == "median")]
            | (map(select(.aggregate_name == "median")) + .) | first
            | select(. != null)
            | .cpu_time * ({"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1000}[.time_unit])' "$file"
    done | head -n 1 | awk 'NF {printf "%.3f", $1; found = 1} END {if (!found) printf "?"}'
}

# ---- the station streaming and running
station_cpu="?" ui_cpu="?" probe_p99="?" probe_max="?" threads_table=""
if [ "$run_station" = 1 ]; then
    for program in station/acoustic-station bin/camera-sim tools/control-sim/control-sim \
        tools/streaming-sim/streaming-sim tools/pantilt-sim/pantilt-sim; do
        [ -x "$build/$program" ] || { echo "bench.sh: $build/$program is missing" >&2; exit 2; }
    done
    station_start_services >/dev/null
    run=$out/station
    mkdir -p "$run/config" "$run/state" "$run/run" "$run/results"
    chmod 700 "$run/run"
    # Four consecutive ports no socket uses now.
    for _ in $(seq 1 50); do
        base=$((20000 + RANDOM % 30000))
        used=0
        for port in $(seq "$base" $((base + 3))); do
            awk -v p="$(printf ':%04X' "$port")" 'index($2, p) == length($2) - 4 {found = 1}
                END {exit !found}' /proc/net/tcp /proc/net/tcp6 2>/dev/null && used=1
        done
        [ "$used" = 1 ] || break
    done
    export STATION_CAMERA_PORT=$base STATION_CONTROL_PORT=$((base + 1))
    export STATION_STREAMING_PORTS=$((base + 2)),$((base + 3))
    export XDG_CONFIG_HOME=$run/config XDG_STATE_HOME=$run/state XDG_RUNTIME_DIR=$run/run
    export STATION_SERIAL_DIR=$run/serial STATION_STREAMING_DIR=$run/streaming
    export STATION_TOWER_SIM_LOG=$run/tower.log STATION_RESULTS_DIR=$run/results
    export STATION_TOWER_LIB=$build/tools/tower-sim/libUx64_dllc.so
    # One probe report per measurement window's third.
    probe_s=$((seconds / 3 > 10 ? seconds / 3 : 10))
    export STATION_UI_PROBE=$probe_s
    conf="$XDG_CONFIG_HOME/로컬 애플리케이션 마법사에서 생성된 애플리케이션/acoustic-station.conf"
    mkdir -p "$(dirname "$conf")"
    printf '%s\n' '[Vorn_Test_01_2ch]' 'Product_Name=LOOP-A' 'Sensor_Default_Ip_0=127.0.0.1' \
        'Phonolux_Video_Color=1' 'Motor_Port=1' "FolderName_Result=$run/results" > "$conf"
    ugv_code=BENCH-$$
    # One run after the other, the two demo engines in turn (8 s each).
    mission=$run/mission.txt
    printf '%s\n' 'wait-connect 60' 'sleep 3' \
        'send start LOOP-A {n}1 BENCH-{n}-A' 'wait INSPECTION_COMPLETE 40' \
        'send start 루프-B {n}2 BENCH-{n}-B' 'wait INSPECTION_COMPLETE 40' > "$mission"

    pids=()
    station=""
    cleanup() {
        [ -n "$station" ] && kill -TERM "$station" 2>/dev/null || true
        [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
    }
    trap cleanup EXIT
    STATION_CAMERA_DEFECT=always bash scripts/peers/camera.sh "$build" > "$run/camera.log" 2>&1 &
    pids+=($!)
    bash scripts/peers/pantilt.sh "$build" > "$run/pantilt.log" 2>&1 &
    pids+=($!)
    bash scripts/peers/streaming.sh "$build" > "$run/streaming.log" 2>&1 &
    pids+=($!)
    for ready in "camera.log:listening on 127.0.0.1:$STATION_CAMERA_PORT " \
        "pantilt.log:ready $STATION_SERIAL_DIR/COM" \
        "streaming.log:bottom listening on 127.0.0.1:${STATION_STREAMING_PORTS##*,}"; do
        station_wait_for_text "$run/${ready%%:*}" "${ready#*:}" 30 ||
            { echo "bench.sh: a peer did not come up; see $run/${ready%%:*}" >&2; exit 1; }
    done
    station_start_xvfb "$run"
    pids+=("$STATION_XVFB_PID")
    "$build/station/acoustic-station" > "$run/station.log" 2>&1 </dev/null &
    station=$!
    "$build/tools/control-sim/control-sim" --port "$STATION_CONTROL_PORT" --ugv-code "$ugv_code" \
        --quiet-status --script "$mission" --loop > "$run/control.log" 2>&1 </dev/null &
    pids+=($!)
    echo "== station (pid $station) streaming and running; $seconds s measured after the first run started"
    station_wait_for_text "$run/control.log" "INSPECTION_START_ACK" 90 "$station" ||
        { echo "bench.sh: no run started; see $run/station.log and $run/control.log" >&2; exit 1; }
    sleep 5

    # utime + stime of the process or of each thread: "tid comm ticks" lines.
    thread_ticks() {
        local task
        for task in /proc/"$station"/task/*; do
            [ -r "$task/stat" ] || continue
            awk -v tid="${task##*/}" -v comm="$(cat "$task/comm" 2>/dev/null)" \
                '{sub(/^.*\) /, ""); print tid, comm, $12 + $13}' "$task/stat" 2>/dev/null || true
        done
    }
    process_ticks() { awk '{sub(/^.*\) /, ""); print $12 + $13}' "/proc/$station/stat"; }
    log_lines=$(wc -l < "$run/station.log")
    thread_ticks > "$run/threads-begin.txt"
    begin_ticks=$(process_ticks)
    begin=$(date +%s.%N)
    sleep "$seconds"
    kill -0 "$station" 2>/dev/null || { echo "bench.sh: the station ended early; see $run/station.log" >&2; exit 1; }
    end_ticks=$(process_ticks)
    end=$(date +%s.%N)
    thread_ticks > "$run/threads-end.txt"
    hz=$(getconf CLK_TCK)
    station_cpu=$(awk -v a="$begin_ticks" -v b="$end_ticks" -v t0="$begin" -v t1="$end" -v hz="$hz" \
        'BEGIN {printf "%.1f", 100 * (b - a) / hz / (t1 - t0)}')
    # Per thread, the threads alive at both ends; the UI thread's id is the process id.
    threads_table=$(awk -v t0="$begin" -v t1="$end" -v hz="$hz" -v pid="$station" '
        NR == FNR {start[$1] = $NF; next}
        ($1 in start) {
            name = $2; for (i = 3; i < NF; ++i) name = name " " $i
            if ($1 == pid) name = "UI thread"
            share = 100 * ($NF - start[$1]) / hz / (t1 - t0)
            if (share >= 0.05) printf "%6.1f %%  %s (%s)\n", share, name, $1
        }' "$run/threads-begin.txt" "$run/threads-end.txt" | sort -rn)
    ui_cpu=$(grep -m 1 ' UI thread (' <<<"$threads_table" | awk '{print $1}' || echo "?")
    read -r probe_p99 probe_max < <(tail -n +"$((log_lines + 1))" "$run/station.log" |
        grep -o 'lateness p99 [0-9]* ms, max [0-9]* ms' |
        awk '{if ($3 > p) p = $3; if ($6 > m) m = $6; n++} END {if (n) print p, m; else print "?", "?"}')
    runs_done=$(grep -c -E '^<- .* INSPECTION_COMPLETE$' "$run/control.log" || true)
    pictures=$(grep -E '^(top|bottom): [0-9.]+ pictures/s' "$run/streaming.log" | tail -n 2 |
        cut -d, -f1 | paste -sd ';' - || true)

    if [ "$profile" = 1 ]; then
        echo "== perf record, 20 s"
        perf record -F 499 -p "$station" -o "$run/perf.data" -- sleep 20 > "$run/perf.log" 2>&1 || true
        # Per thread (id:name), library and function; each line a share of the samples.
        perf report -i "$run/perf.data" --no-children --sort pid,dso,symbol --stdio -g none \
            --field-separator='|' 2>/dev/null | grep -v -e '^#' -e '^$' |
            awk -F'|' '{for (i = 1; i <= NF; ++i) gsub(/^ +| +$/, "", $i);
                        printf "%7s  %-24s %-20s %s\n", $1, $2, $3, $4}' |
            head -n 60 > "$out/profile.txt" || true
    fi
    kill -TERM "$station" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$station" 2>/dev/null || break; sleep 0.1; done
    station=""
    mysql -uroot -pacoustic -h127.0.0.1 -e "DELETE FROM vorn_alpha_v1_ch2.t_inspection WHERE ugv_id = '$ugv_code'" \
        2>/dev/null || true
fi

picture_ms=$(bench_ms 'Model3ColourPicture|WholeColourPicture|ColourPicture')
overlay_ms=$(bench_ms 'Overlay')
demosaic_ms=$(bench_ms 'Demosaic' 'OpenCv')
opencv_ms=$(bench_ms 'OpenCv')
# The picture bench's own comparison (both on one frame, in one run) when it has one.
demosaic_ratio=$(cat "$out"/benches/*.json 2>/dev/null | jq -r 'select(.benchmarks) | .benchmarks[]
    | select(.name | test("OpenCv")) | select(.ratio != null)
    | "\(.ratio * 100 | round / 100)x (\(.ours_ms * 1000 | round / 1000) ms against \(.opencv_ms * 1000 | round / 1000) ms)"' |
    head -n 1 || true)
[ -n "$demosaic_ratio" ] || demosaic_ratio=$(awk -v a="$demosaic_ms" -v b="$opencv_ms" \
    'BEGIN {if (a + 0 > 0 && b + 0 > 0) printf "%.2fx (%s ms against %s ms)", a / b, a, b; else print "?"}')
paint_ms=$(bench_ms 'GraphPaint')
# The steady paint (one new spectrogram row) comes first; a paint that builds the whole
# spectrogram, when the graph bench has one, is told beside it.
rebuild_ms=$(bench_ms 'GraphPaint.*Rebuild')
paint_note=""
[ "$rebuild_ms" = "?" ] || paint_note=" ($rebuild_ms ms when the whole spectrogram is built)"

{
    echo "station bench on $(nproc) cores ($(lscpu 2>/dev/null | sed -n 's/^Model name: *//p')), $(date -u '+%Y-%m-%d %H:%M UTC')"
    [ "$run_benches" = 0 ] || echo "benches pinned to core 1 (CPU time per iteration)"
    [ "$run_station" = 0 ] || echo "the station measured over $seconds s, runs one after the other"
    echo
    echo "| figure | goal | now |"
    echo "|---|---|---|"
    echo "| station CPU, streaming and running, full screen | < 15 % of one core | $station_cpu % (UI thread $ui_cpu %) |"
    echo "| whole model-3 colour picture (darken, demosaic, outline, overlay, marker) | <= 0.5 ms | $picture_ms ms |"
    echo "| overlay of a nearly full acoustic map | < 1 ms | $overlay_ms ms |"
    echo "| demosaic against OpenCV's cvtColor(COLOR_BayerGR2BGRA), same frame, same run | <= 0.7x | $demosaic_ratio |"
    echo "| one graph paint | < 1 ms | $paint_ms ms$paint_note |"
    echo "| UI thread lateness (probe) at full rate | p99 < 16 ms, max < 100 ms | p99 $probe_p99 ms, max $probe_max ms |"
    if [ -n "$threads_table" ]; then
        echo
        echo "the station's threads (share of one core over the $seconds s; runs completed so far: ${runs_done:-?}):"
        sed 's/^/  /' <<<"$threads_table"
        [ -z "${pictures// /}" ] || echo "streaming servers: $pictures"
    fi
    if [ -s "$out/profile.txt" ]; then
        echo
        echo "hottest functions (perf, 20 s; all in $out/profile.txt):"
        head -n 25 "$out/profile.txt" | sed 's/^/  /'
    fi
} | tee "$out/summary.txt"
