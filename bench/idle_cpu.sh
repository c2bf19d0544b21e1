#!/usr/bin/env bash
# CPU of the whole player while nothing is open (the idle noise runs in the
# video area) beside the same player playing a 1280x720 H.264 clip, and mpv
# idle and playing the same clip, each measured over the same time on Xvfb.
#
#   bench/idle_cpu.sh [SECONDS]          (default 20)
#
# Environment: VINDARO (the built player, default build/src/app/vindaro),
# BENCH_WORK (work folder, default /tmp/vindaro-bench), BENCH_DISPLAY (Xvfb
# display number, default 96). Installs mpv with apt-get when missing.
set -euo pipefail

SECONDS_MEASURED=${1:-20}
HERE=$(cd "$(dirname "$0")" && pwd)
VINDARO=${VINDARO:-$HERE/../build/src/app/vindaro}
WORK=${BENCH_WORK:-/tmp/vindaro-bench}
DISPLAY_NUMBER=${BENCH_DISPLAY:-96}
WARMUP=3
mkdir -p "$WORK"
[ -x "$VINDARO" ] || { echo "no player at $VINDARO (build it first)" >&2; exit 1; }

if ! command -v mpv >/dev/null; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y --no-install-recommends mpv >&2 || true
fi

CLIP="$WORK/idle_clip_1280x720.mp4"
if [ ! -s "$CLIP" ]; then
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=$((SECONDS_MEASURED + WARMUP + 10))" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$((SECONDS_MEASURED + WARMUP + 10))" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 60 -c:a aac -shortest "$CLIP.part.mp4"
    mv "$CLIP.part.mp4" "$CLIP"
fi

Xvfb ":$DISPLAY_NUMBER" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
export DISPLAY=":$DISPLAY_NUMBER"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break; sleep 0.1; done

TICKS=$(getconf CLK_TCK)

# cpu_ticks PID: user + system clock ticks of the process so far.
cpu_ticks() {
    awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}

# measure NAME STATE COMMAND...: starts the command, lets it settle, then
# prints its CPU over the measured time as a percentage of one core.
measure() {
    local name=$1 state=$2
    shift 2
    local run="$WORK/run-$name-$state"
    rm -rf "$run"; mkdir -p "$run/config" "$run/data" "$run/runtime"
    chmod 700 "$run/runtime"
    VINDARO_SETTINGS_FILE="$run/vindaro.ini" XDG_CONFIG_HOME="$run/config" XDG_DATA_HOME="$run/data" \
        XDG_RUNTIME_DIR="$run/runtime" "$@" >"$run/log" 2>&1 &
    local pid=$!
    sleep "$WARMUP"
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "$name ($state) ended early; see $run/log" >&2
        return 0
    fi
    local before after
    before=$(cpu_ticks "$pid")
    sleep "$SECONDS_MEASURED"
    after=$(cpu_ticks "$pid")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    awk -v n="$name" -v s="$state" -v d=$((after - before)) -v t="$TICKS" -v secs="$SECONDS_MEASURED" \
        'BEGIN { printf "%-10s %-22s %8.2f\n", n, s, d / t / secs * 100 }'
}

echo "$SECONDS_MEASURED s measured after $WARMUP s of settling; $(nproc) cores; display :$DISPLAY_NUMBER"
printf "%-10s %-22s %8s\n" "player" "state" "CPU %"
measure vindaro "idle (noise)" "$VINDARO"
measure vindaro "playing 720p" "$VINDARO" "$CLIP"
if command -v mpv >/dev/null; then
    measure mpv "idle (black window)" mpv --no-config --idle=yes --force-window=yes --vo=x11 --no-terminal
    measure mpv "playing 720p" mpv --no-config --vo=x11 --hwdec=no --no-terminal "$CLIP"
fi
