#!/bin/sh
# Runs one test program under a real window manager (openbox) on the X server
# in $DISPLAY, for tests of what only a window manager does: stacking of
# windows kept on top, maximise requests, full-screen placement, activation.
# Meant inside with-xvfb.sh: with-xvfb.sh with-wm.sh program.
set -u
command -v openbox >/dev/null 2>&1 || { echo "with-wm.sh: openbox is missing" >&2; exit 1; }
config_dir=$(mktemp -d)
XDG_CONFIG_HOME="$config_dir" openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
trap 'kill "$wm_pid" 2>/dev/null; wait "$wm_pid" 2>/dev/null; rm -rf "$config_dir"' EXIT INT TERM
# The manager is ready once it names itself on the root window.
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ]; then echo "with-wm.sh: openbox did not start" >&2; exit 1; fi
  sleep 0.1
done
"$@"
status=$?
exit "$status"
