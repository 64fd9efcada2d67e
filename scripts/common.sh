# Shared by the set-up scripts: package installation and the build.
# shellcheck shell=bash

STATION_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Installs every package listed in scripts/packages/*.txt that is not yet installed.
station_install_packages() {
    local wanted=() missing=()
    mapfile -t wanted < <(cat "$STATION_ROOT"/scripts/packages/*.txt | sed 's/#.*//' | awk 'NF {print $1}' | sort -u)
    local pkg
    for pkg in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "== installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# Starts what scripts/services/*.sh start (databases and the like), in name order.
station_start_services() {
    local script
    for script in "$STATION_ROOT"/scripts/services/*.sh; do
        [ -e "$script" ] || continue
        echo "== service: $(basename "$script")"
        bash "$script"
    done
}

# station_build <build dir> [extra cmake arguments...]
station_build() {
    local dir=$1
    shift
    cmake -S "$STATION_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)"
}

# What the demo runs: the station and its simulated peers. The demo builds these only, not the
# test suites, so that a newcomer sees the station after minutes, not after every suite.
STATION_DEMO_TARGETS=(acoustic-station camera-sim control-sim streaming-sim pantilt-sim tower-sim station-web)

# station_build_targets <build dir> <target...>: configures and builds only the given targets.
station_build_targets() {
    local dir=$1
    shift
    cmake -S "$STATION_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$dir" --parallel "$(nproc)" --target "$@"
}

# The demo's and the soak's ports and folders, each taken from the environment when it is set
# there (a second station beside the demo, a test), else the field's ports and the demo's folders.
# The station reads the same variables, so both sides agree.
station_demo_environment() {
    export STATION_CAMERA_PORT=${STATION_CAMERA_PORT:-6340}
    export STATION_CONTROL_PORT=${STATION_CONTROL_PORT:-13307}
    export STATION_STREAMING_PORTS=${STATION_STREAMING_PORTS:-13308,13309}
    export STATION_SERIAL_DIR=${STATION_SERIAL_DIR:-/tmp/station-serial}
    export STATION_STREAMING_DIR=${STATION_STREAMING_DIR:-/tmp/station-streaming}
    export STATION_TOWER_SIM_LOG=${STATION_TOWER_SIM_LOG:-/tmp/station-tower.log}
    export STATION_RESULTS_DIR=${STATION_RESULTS_DIR:-/var/tmp/station-results}
    export STATION_WEB_PORT=${STATION_WEB_PORT:-8080}
}

# The lines of the --help texts of the demo and the soak that list those variables.
station_demo_environment_help() {
    cat <<'HELP'
  STATION_CAMERA_PORT      the camera simulator's port (default 6340)
  STATION_CONTROL_PORT     the control server's port (default 13307)
  STATION_STREAMING_PORTS  the streaming servers' ports, TOP,BOTTOM (default 13308,13309)
  STATION_SERIAL_DIR       the folder of the head's pseudo-terminal COM1 (default /tmp/station-serial)
  STATION_STREAMING_DIR    where the streaming servers keep their pictures (default /tmp/station-streaming)
  STATION_TOWER_SIM_LOG    the signal tower's log (default /tmp/station-tower.log)
  STATION_RESULTS_DIR      the result folder of new demo settings (default /var/tmp/station-results)
  STATION_WEB_PORT         station-web's port on 127.0.0.1 (default 8080; 0: a free one)
  STATION_DISPLAY          the virtual X server's display, e.g. :97 (default: the first free one)
  STATION_BUILD_DIR        the build folder (default build)
  XDG_CONFIG_HOME          the station's settings (default ~/.config)
  XDG_STATE_HOME           its result journal (default ~/.local/state)
  XDG_RUNTIME_DIR          its one-station-per-session lock (a second station needs its own)
HELP
}

# station_start_xvfb <folder>: a virtual 1920x1080 X server in a session of its own, so that a
# Ctrl+C meant for the caller does not end it under the station, on STATION_DISPLAY or the first
# free display. Once it takes connections, DISPLAY names it and STATION_XVFB_PID is its process.
station_start_xvfb() {
    local folder=$1 number=""
    local numberFile=$folder/xvfb.display
    local arguments=(-screen 0 1920x1080x24 -nolisten tcp -displayfd 3)
    if [ -n "${STATION_DISPLAY:-}" ]; then
        arguments=("$STATION_DISPLAY" "${arguments[@]}")
    fi
    rm -f "$numberFile"
    setsid Xvfb "${arguments[@]}" 3>"$numberFile" >"$folder/xvfb.log" 2>&1 </dev/null &
    STATION_XVFB_PID=$!
    for _ in $(seq 1 100); do
        number=$(head -n 1 "$numberFile" 2>/dev/null || true)
        [ -n "$number" ] && break
        kill -0 "$STATION_XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$number" ]; then
        echo "Xvfb did not start${STATION_DISPLAY:+ on $STATION_DISPLAY}; its log: $folder/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=:${number#:}
}

# station_wait_for_text <file> <text> <seconds> [pid]: waits until the file holds the text (a
# peer's "listening on ..." line); fails when the time runs out or the process ends first.
station_wait_for_text() {
    local file=$1 text=$2 seconds=$3 pid=${4:-}
    local deadline=$((SECONDS + seconds))
    until grep -qF -- "$text" "$file" 2>/dev/null; do
        if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
            return 1
        fi
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# station_phase <name> <command...>: runs one step of a script and prints its wall time; the
# times are kept in STATION_PHASE_TIMES for a summary.
STATION_PHASE_TIMES=()
station_phase() {
    local name=$1 start=$SECONDS
    shift
    echo "== $name"
    "$@"
    echo "== $name: $((SECONDS - start)) s"
    STATION_PHASE_TIMES+=("$(printf '%-22s %5d s' "$name" $((SECONDS - start)))")
}

# Fails, naming them, when clang-format (the repository's .clang-format) would change any tracked
# C or C++ file. One clang-format process for all files: one per file costs seconds.
station_check_format() {
    local files=() output status=0 offenders
    clang-format --version
    mapfile -t files < <(cd "$STATION_ROOT" && git ls-files '*.cpp' '*.h' '*.c' |
        while IFS= read -r file; do [ -f "$file" ] && echo "$file"; done)
    [ ${#files[@]} -gt 0 ] || return 0
    output=$(cd "$STATION_ROOT" && clang-format --style=file --dry-run --Werror "${files[@]}" 2>&1) ||
        status=$?
    offenders=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' \
        <<<"$output" | sort -u)
    if [ -n "$offenders" ]; then
        echo "clang-format would change these files (clang-format -i FILE fixes one):"
        sed 's/^/  /' <<<"$offenders"
        return 1
    fi
    if [ "$status" -ne 0 ]; then
        echo "$output"
        return "$status"
    fi
}

# The fuzz targets in tests/fuzz, each with its seed corpus in tests/fuzz/corpus/<target>.
STATION_FUZZ_TARGETS=(camera_stream_fuzz pelco_reply_fuzz control_command_fuzz streaming_command_fuzz
    run_recording_fuzz recording_file_fuzz)

# station_fuzz_build <build dir>: clang build of the fuzz targets and what they link, with
# libFuzzer, ASan and UBSan.
station_fuzz_build() {
    local dir=$1
    cmake -S "$STATION_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSTATION_FUZZ=ON \
        -DSTATION_WERROR=ON -DSTATION_BUILD_BENCH=OFF >/dev/null
    cmake --build "$dir" --parallel "$(nproc)" --target station_fuzz_targets
}

# station_fuzz_run <build dir> <target> <seconds> <corpus dir> [libFuzzer options...]
# Fuzzes into the corpus dir (new inputs land there) and keeps what fails in <build dir>/artifacts.
# Non-zero on a crash, a leak, a sanitizer report or an input slower than 10 s.
station_fuzz_run() {
    local dir=$1 target=$2 seconds=$3 corpus=$4
    shift 4
    mkdir -p "$dir/artifacts" "$corpus"
    ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
        "$dir/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$dir/artifacts/$target-" "$@" "$corpus"
}
