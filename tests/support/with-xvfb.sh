#!/bin/sh
# Runs one test program on an X server of its own, so that windows, focus,
# popups and pointer grabs of one test never reach another running beside it.
# Xvfb picks a free display itself (-displayfd), which is safe in parallel.
# Without Xvfb the program runs as it is (on $DISPLAY or offscreen).
set -u
command -v Xvfb >/dev/null 2>&1 || exec "$@"
fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo_dir/displayfd" >/dev/null 2>&1 &
xvfb_pid=$!
read -r display_number <"$fifo_dir/displayfd"
rm -rf "$fifo_dir"
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null' EXIT INT TERM
DISPLAY=":$display_number" "$@"
status=$?
exit "$status"
