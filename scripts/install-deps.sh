#!/bin/sh
# Installs what Vindaro needs to build, run and test on Debian 12.
# Idempotent: when every package is present it only checks and returns.
# With --fuzz it also installs what scripts/fuzz.sh needs (clang, libFuzzer);
# with --bench the peer player and profilers the benchmarks use; with --load
# what scripts/test-under-load.sh loads the machine with (stress-ng).
set -eu
EXTRA_PACKAGES=""
for flag in "$@"; do
  case "$flag" in
    --fuzz) EXTRA_PACKAGES="$EXTRA_PACKAGES clang libclang-rt-14-dev" ;;
    --bench) EXTRA_PACKAGES="$EXTRA_PACKAGES mpv mpv-mpris linux-perf valgrind" ;;
    --load) EXTRA_PACKAGES="$EXTRA_PACKAGES stress-ng" ;;
  esac
done
PACKAGES="$EXTRA_PACKAGES
  cmake g++ make pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n qt6-svg-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libdvdread-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-x gstreamer1.0-tools
  fonts-ipafont-gothic
  googletest libgtest-dev
  weston qt6-wayland
  xvfb xauth x11-utils x11-xserver-utils openbox wmctrl xdotool libx11-dev libxfixes-dev libxcb1-dev
  ffmpeg dvdauthor
  dbus-daemon playerctl
  xdg-utils desktop-file-utils shared-mime-info libglib2.0-bin
  dpkg-dev lintian appstream librsvg2-bin
"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing:$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
