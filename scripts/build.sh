#!/bin/sh
# Configures and builds Vindaro into ./build (or $VINDARO_BUILD_DIR).
#
#   scripts/build.sh [target ...]
#
# With no target everything is built: the player, its tests and benchmarks.
# scripts/run.sh asks for the player alone ("vindaro"), which is far quicker.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR="${VINDARO_BUILD_DIR:-build}"
LAUNCHER=""
# ccache, when installed, lets several checkouts share compiled objects.
if command -v ccache >/dev/null 2>&1; then
  LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
  CCACHE_BASEDIR="$(pwd)"
  CCACHE_NOHASHDIR=1
  export CCACHE_BASEDIR CCACHE_NOHASHDIR
fi
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" $LAUNCHER >/dev/null
targets=""
for target in "$@"; do
  targets="$targets --target $target"
done
cmake --build "$BUILD_DIR" -j"$(nproc)" $targets
