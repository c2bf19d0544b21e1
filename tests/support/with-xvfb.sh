#!/bin/sh
# Runs one test program on an X server of its own, so that windows, focus,
# popups and pointer grabs of one test never reach another running beside it.
# Xvfb picks a free display itself (-displayfd), which is safe in parallel.
# Without Xvfb the program runs as it is (on $DISPLAY or offscreen).
#
#   with-xvfb.sh [--monitors WxH,WxH,...] program [args]
#
# --monitors makes a desktop of several monitors side by side, left to right,
# top edges aligned: one Xvfb screen wide enough for all of them, cut into
# RandR monitors (what Qt takes as its screens, and what the server also
# answers Xinerama queries with, so the window manager sees them too). Xvfb
# keeps a screen's monitors only until it resets, which it does when its last
# client leaves, so that server runs with -noreset.
set -u
monitors=""
if [ "${1:-}" = "--monitors" ]; then
  monitors=$2
  shift 2
fi
command -v Xvfb >/dev/null 2>&1 || exec "$@"

size=1920x1080
noreset=""
if [ -n "$monitors" ]; then
  total_width=0
  max_height=0
  old_ifs=$IFS
  IFS=,
  for m in $monitors; do
    w=${m%x*}
    h=${m#*x}
    total_width=$((total_width + w))
    [ "$h" -gt "$max_height" ] && max_height=$h
  done
  IFS=$old_ifs
  size="${total_width}x${max_height}"
  noreset="-noreset"
fi

fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/displayfd"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp $noreset 3>"$fifo_dir/displayfd" >/dev/null 2>&1 &
xvfb_pid=$!
read -r display_number <"$fifo_dir/displayfd"
rm -rf "$fifo_dir"
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null' EXIT INT TERM
export DISPLAY=":$display_number"

if [ -n "$monitors" ]; then
  # The first monitor takes the screen's one output, which replaces the
  # monitor the server makes for that output by itself (the whole screen);
  # the others have no output of their own. Sizes in mm are those of 96 dpi.
  x=0
  index=0
  output=screen
  IFS=,
  for m in $monitors; do
    w=${m%x*}
    h=${m#*x}
    xrandr --setmonitor "MONITOR-$index" "$w/$((w * 254 / 960))x$h/$((h * 254 / 960))+$x+0" "$output" >/dev/null ||
      { echo "with-xvfb.sh: xrandr --setmonitor failed for $m" >&2; exit 1; }
    x=$((x + w))
    index=$((index + 1))
    output=none
  done
  IFS=$old_ifs
  made=$(xrandr --listmonitors | sed -n 's/^Monitors: //p')
  if [ "$made" != "$index" ]; then
    echo "with-xvfb.sh: $made monitors instead of $index:" >&2
    xrandr --listmonitors >&2
    exit 1
  fi
fi

"$@"
status=$?
exit "$status"
