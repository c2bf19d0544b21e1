#!/bin/sh
# Builds the Debian package vindaro_<version>_<arch>.deb from the build folder.
#
#   scripts/package.sh [--no-build] [--check] [OUTPUT_DIR]
#
# The version is the project version of CMakeLists.txt. The files come from
# the build's install rules (packaging/CMakeLists.txt); the runtime libraries
# are found by dpkg-shlibdeps and joined with the GStreamer plug-in packages
# named in packaging/deb/control. The package goes to OUTPUT_DIR (default: the
# build folder) and its path is printed last.
#   --no-build  package the build as it stands (no dependency install, no build)
#   --check     then run lintian (failing on errors), appstreamcli validate and
#               desktop-file-validate on the package
set -eu
cd "$(dirname "$0")/.."
SOURCE_DIR=$(pwd)
BUILD_DIR="${VINDARO_BUILD_DIR:-build}"
build=1
check=0
OUTPUT_DIR=""
for arg in "$@"; do
  case "$arg" in
    --no-build) build=0 ;;
    --check) check=1 ;;
    -*) echo "package.sh: unknown option $arg" >&2; exit 2 ;;
    *) OUTPUT_DIR="$arg" ;;
  esac
done
if [ "$build" -eq 1 ]; then
  ./scripts/install-deps.sh
  ./scripts/build.sh
fi
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
OUTPUT_DIR=$(mkdir -p "${OUTPUT_DIR:-$BUILD_DIR}" && cd "${OUTPUT_DIR:-$BUILD_DIR}" && pwd)

VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")
[ -n "$VERSION" ] || { echo "package.sh: no project version in $BUILD_DIR" >&2; exit 1; }
ARCH=$(dpkg --print-architecture)
DEB="$OUTPUT_DIR/vindaro_${VERSION}_${ARCH}.deb"
# Dates in the package follow the last commit, so a rebuild gives the same package.
SOURCE_DATE_EPOCH=$(git -C "$SOURCE_DIR" log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
umask 022
root="$work/debian/vindaro"
mkdir -p "$root/DEBIAN"
DESTDIR="$root" cmake --install "$BUILD_DIR" --prefix /usr --strip >/dev/null

# The package's own documentation: copyright and a changelog of its version.
maintainer=$(sed -n 's/^Maintainer: //p' packaging/deb/control)
cp packaging/deb/control "$work/debian/control"
cat >"$work/debian/changelog" <<EOF
vindaro ($VERSION) unstable; urgency=medium

  * Vindaro $VERSION.

 -- $maintainer  $(date -u -R -d "@$SOURCE_DATE_EPOCH")
EOF
doc="$root/usr/share/doc/vindaro"
mkdir -p "$doc"
cp packaging/deb/copyright "$doc/copyright"
gzip -9 -n -c "$work/debian/changelog" >"$doc/changelog.gz"
install -m 0755 packaging/deb/postrm "$root/DEBIAN/postrm"

find "$root" -type d -exec chmod 0755 {} +
find "$root/usr" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/vindaro"

(
  cd "$work"
  # The executable loads the player library, which holds the runtime libraries.
  dpkg-shlibdeps -Tdebian/vindaro.substvars debian/vindaro/usr/bin/vindaro \
    $(find debian/vindaro/usr/lib -name libvindaro-player.so)
  dpkg-gencontrol -pvindaro -Pdebian/vindaro -Tdebian/vindaro.substvars
  cd "$root"
  find usr -type f | LC_ALL=C sort | xargs md5sum >DEBIAN/md5sums
  chmod 0644 DEBIAN/control DEBIAN/md5sums
)
dpkg-deb --root-owner-group -Zxz --build "$root" "$DEB" >/dev/null

if [ "$check" -eq 1 ]; then
  lintian --fail-on error --tag-display-limit 0 "$DEB"
  contents="$work/contents"
  dpkg-deb -x "$DEB" "$contents"
  appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml
  desktop-file-validate "$contents"/usr/share/applications/vindaro.desktop
fi
echo "$DEB"
