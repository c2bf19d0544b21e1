#!/bin/sh
# Configures and builds Vindaro into ./build (or $VINDARO_BUILD_DIR).
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR="${VINDARO_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
