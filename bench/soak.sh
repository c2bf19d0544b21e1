#!/usr/bin/env bash
# Looping playback for a long while: the resident memory, threads and open
# files of the player every 30 s, side by side with mpv looping the same clip
# in the same display, and the growth of each per hour at the end.
#
#   bench/soak.sh [SECONDS] [INTERVAL]     (default 600 s, a sample every 30 s)
#
# Environment: VINDARO_BINARY (default build/src/app/vindaro), BENCH_WORK
# (work folder, default /tmp/vindaro-soak), BENCH_DISPLAY (Xvfb display,
# default 96). Goal: the player grows by less than 5 MB per hour.
set -euo pipefail

SOAK_SECONDS=${1:-600}
INTERVAL=${2:-30}
HERE=$(cd "$(dirname "$0")" && pwd)
BINARY=${VINDARO_BINARY:-$HERE/../build/src/app/vindaro}
WORK=${BENCH_WORK:-/tmp/vindaro-soak}
DISPLAY_NUMBER=${BENCH_DISPLAY:-96}
mkdir -p "$WORK"
[ -x "$BINARY" ] || { echo "no player at $BINARY: run ./scripts/build.sh first" >&2; exit 1; }
command -v mpv >/dev/null || echo "mpv is not installed: the player runs alone" >&2

# A 6 s clip at 640x360, so the loop restarts often.
CLIP="$WORK/soak_640x360_6s.mp4"
if [ ! -s "$CLIP" ]; then
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc2=size=640x360:rate=30:duration=6" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=6" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest "$CLIP.part.mp4"
    mv "$CLIP.part.mp4" "$CLIP"
fi

PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
export DISPLAY=":$DISPLAY_NUMBER"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break; sleep 0.1; done

# The player on its own folders, with repeat on.
RUNTIME=$(mktemp -d "$WORK/runtime.XXXXXX")
chmod 700 "$RUNTIME"
printf '[SET]\nLOOP=1\n' >"$WORK/vindaro.ini"
XDG_RUNTIME_DIR=$RUNTIME HOME=$WORK XDG_DATA_HOME=$WORK/data XDG_CONFIG_HOME=$WORK/config \
    VINDARO_SETTINGS_FILE=$WORK/vindaro.ini VINDARO_NO_ERROR_DIALOG=1 \
    "$BINARY" "$CLIP" >"$WORK/vindaro.log" 2>&1 &
VINDARO_PID=$!
PIDS+=("$VINDARO_PID")
MPV_PID=""
if command -v mpv >/dev/null; then
    mpv --no-config --vo=x11 --hwdec=no --loop-file=inf --geometry=588x491 --no-terminal \
        "$CLIP" >"$WORK/mpv.log" 2>&1 &
    MPV_PID=$!
    PIDS+=("$MPV_PID")
fi

# sample PID: "rss_kB threads fds", or nothing when the process is gone.
sample() {
    local pid=$1
    [ -r "/proc/$pid/status" ] || return 0
    local rss threads fds
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
    threads=$(awk '/^Threads:/ {print $2}' "/proc/$pid/status")
    fds=$(ls "/proc/$pid/fd" 2>/dev/null | wc -l)
    echo "$rss $threads $fds"
}

echo "soak: $SOAK_SECONDS s of a 6 s 640x360 H.264+AAC clip on repeat; a sample every $INTERVAL s"
printf "%7s | %10s %7s %5s | %10s %7s %5s\n" "time s" "vindaro MB" "threads" "fds" "mpv MB" "threads" "fds"
START=$(date +%s)
FIRST_V=""; LAST_V=""; FIRST_M=""; LAST_M=""; FIRST_T=""; LAST_T=""
while :; do
    sleep "$INTERVAL"
    NOW=$(( $(date +%s) - START ))
    V=$(sample "$VINDARO_PID")
    [ -n "$V" ] || { echo "the player ended early; see $WORK/vindaro.log" >&2; exit 1; }
    M=""
    [ -n "$MPV_PID" ] && M=$(sample "$MPV_PID")
    set -- $V ${M:-- - -}
    echo "$NOW $*" | awk '{ mpv = $5 == "-" ? "-" : sprintf("%.1f", $5 / 1024);
        printf "%7d | %10.1f %7s %5s | %10s %7s %5s\n", $1, $2 / 1024, $3, $4, mpv, $6, $7 }'
    # Growth counts from the first sample on, after start-up has settled.
    [ -n "$FIRST_V" ] || { FIRST_V=$1; FIRST_M=${4}; FIRST_T=$NOW; }
    LAST_V=$1; LAST_M=$4; LAST_T=$NOW
    [ "$NOW" -ge "$SOAK_SECONDS" ] && break
done

growth() {   # growth FIRST LAST: "<MB> MB (<MB per hour> MB/h)"
    if [ "$1" = - ] || [ -z "$1" ] || [ "$LAST_T" -le "$FIRST_T" ]; then echo "-"; return; fi
    echo "$1 $2 $FIRST_T $LAST_T" | awk '{ mb = ($2 - $1) / 1024; h = ($4 - $3) / 3600;
        printf "%+.2f MB over %d s (%+.2f MB/h)", mb, $4 - $3, mb / h }'
}
echo "vindaro growth: $(growth "$FIRST_V" "$LAST_V")   goal: under 5 MB/h"
echo "mpv growth:     $(growth "$FIRST_M" "$LAST_M")"
echo "player log: $WORK/vindaro.log"
