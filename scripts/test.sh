#!/bin/sh
# Installs, builds and runs the whole test suite. Every test program runs on
# an X server of its own (tests/support/with-xvfb.sh), so no display is needed.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
BUILD_DIR="${VINDARO_BUILD_DIR:-build}"
# Test runs keep their sockets out of the user's session.
XDG_RUNTIME_DIR="$(mktemp -d)"
export XDG_RUNTIME_DIR
chmod 700 "$XDG_RUNTIME_DIR"
cd "$BUILD_DIR"
# No reruns: a test that fails has found a fault, a race among them.
# Two programs per core: most of a program's time is media playing at its
# own pace, menus and timers waiting on the clock, so one per core leaves
# the cores two-thirds idle (and each program has its own X server and
# runtime folder).
ctest --output-on-failure -j"$(( $(nproc) * 2 ))" "$@"
