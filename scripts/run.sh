#!/bin/sh
# Installs, builds and starts Vindaro on the given names; with none, on a short
# sample clip that the build makes so a newcomer sees something play at once.
# Only the player is built (build/src/app/vindaro); scripts/test.sh builds the
# tests beside it.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh vindaro
BUILD_DIR="${VINDARO_BUILD_DIR:-build}"
if [ "$#" -eq 0 ]; then
  SAMPLE="$BUILD_DIR/sample.mp4"
  if [ ! -s "$SAMPLE" ]; then
    ffmpeg -hide_banner -loglevel error -y \
      -f lavfi -i "testsrc2=size=640x360:rate=30:duration=10" \
      -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" \
      -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest "$SAMPLE"
  fi
  set -- "$SAMPLE"
fi
exec "$BUILD_DIR/src/app/vindaro" "$@"
