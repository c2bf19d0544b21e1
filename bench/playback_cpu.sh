#!/usr/bin/env bash
# CPU time and peak memory of playing a 1280x720 H.264 clip (30 fps, with AAC
# sound) for a while in a 960x540 window under Xvfb: Vindaro's engine and
# video window, side by side with a decode-only floor and two other players.
#
#   bench/playback_cpu.sh [SECONDS]          (default 20)
#
# Environment: VINDARO_PLAYBENCH=path of a built vindaro_playbench (else it is
# built from bench/playbench into the work folder), BENCH_WORK (work folder,
# default /tmp/vindaro-bench), BENCH_DISPLAY (Xvfb display number, default 97).
# Installs the peers (gst-play-1.0, mpv) and tools with apt-get when missing.
set -euo pipefail

PLAY_SECONDS=${1:-20}
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=${BENCH_WORK:-/tmp/vindaro-bench}
DISPLAY_NUMBER=${BENCH_DISPLAY:-97}
mkdir -p "$WORK"

install_missing() {
    local packages=()
    command -v ffmpeg >/dev/null || packages+=(ffmpeg)
    command -v Xvfb >/dev/null || packages+=(xvfb)
    command -v gst-launch-1.0 >/dev/null || packages+=(gstreamer1.0-tools)
    command -v gst-play-1.0 >/dev/null || packages+=(gstreamer1.0-plugins-base-apps)
    command -v mpv >/dev/null || packages+=(mpv)
    [ -x /usr/bin/time ] || packages+=(time)
    [ ${#packages[@]} -eq 0 ] && return 0
    echo "installing: ${packages[*]}" >&2
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y --no-install-recommends "${packages[@]}" >&2 \
        || { $sudo apt-get update >&2 && $sudo apt-get install -y --no-install-recommends "${packages[@]}" >&2; }
}

make_clip() {
    CLIP="$WORK/clip_1280x720_${PLAY_SECONDS}s.mp4"
    [ -s "$CLIP" ] && return 0
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=$PLAY_SECONDS" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$PLAY_SECONDS" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 60 -c:a aac -shortest "$CLIP.part.mp4"
    mv "$CLIP.part.mp4" "$CLIP"
}

find_playbench() {
    PLAYBENCH=${VINDARO_PLAYBENCH:-}
    if [ -n "$PLAYBENCH" ]; then
        [ -x "$PLAYBENCH" ] || { echo "not executable: $PLAYBENCH" >&2; exit 1; }
        return 0
    fi
    cmake -S "$HERE/playbench" -B "$WORK/playbench-build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$WORK/playbench-build" -j2 --target vindaro_playbench >/dev/null
    PLAYBENCH="$WORK/playbench-build/vindaro_playbench"
}

start_display() {
    Xvfb ":$DISPLAY_NUMBER" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
    export DISPLAY=":$DISPLAY_NUMBER"
    for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && return 0
        sleep 0.1
    done
    echo "Xvfb did not start on :$DISPLAY_NUMBER" >&2
    exit 1
}

# measure NAME NOTE COMMAND...: one row of user+system CPU seconds and peak RSS.
measure() {
    local name=$1 note=$2
    shift 2
    local out="$WORK/time.txt" log="$WORK/$name.log"
    /usr/bin/time -f "%U %S %M %e" -o "$out" timeout $((PLAY_SECONDS + 20)) "$@" >"$log" 2>&1 || true
    awk -v n="$name" -v note="$note" 'NF == 4 {
        printf "%-22s %8.2f %9.1f %8.1f   %s\n", n, $1 + $2, $3 / 1024, $4, note }' "$out"
}

install_missing
make_clip
find_playbench
start_display

URI="file://$CLIP"
echo "clip: 1280x720 H.264 30 fps + AAC, $PLAY_SECONDS s; window 960x540; $(nproc) cores; display :$DISPLAY_NUMBER"
printf "%-22s %8s %9s %8s   %s\n" "player" "CPU s" "RSS MB" "wall s" "note"
measure vindaro "engine + TVideoWindow" "$PLAYBENCH" "$CLIP" "$PLAY_SECONDS" 960 540
grep -E "frames_painted" "$WORK/vindaro.log" | sed 's/^/                       /' || true
measure decode-floor "playbin into fakesink sync=true" \
    gst-launch-1.0 -q playbin uri="$URI" video-sink="fakesink sync=true" audio-sink="fakesink sync=true"
measure gst-play-ximagesink "window at the video size" \
    gst-play-1.0 --no-interactive --videosink=ximagesink "$URI"
measure mpv-x11 "--vo=x11 --hwdec=no" \
    mpv --no-config --vo=x11 --hwdec=no --geometry=960x540 --no-terminal "$CLIP"
