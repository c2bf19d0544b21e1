#!/bin/sh
# Builds a small DVD-Video folder for the DVD tests: a first-play jump to a
# titleset root menu with three buttons (title 1, title 2, title 1 chapter 3),
# title 1 of 12 s in four chapters, title 2 of 6 s in two; both titles go
# back to the menu at their end.
# Usage: make-dvd.sh OUTPUT_FOLDER   (the folder gets VIDEO_TS/ inside)
set -eu
out="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
silence() { echo "-f lavfi -i anullsrc=r=48000:cl=stereo:d=$1"; }

# Titles: distinct moving pictures, low bit rate to stay small.
# shellcheck disable=SC2046
ff -f lavfi -i "testsrc=size=720x576:rate=25:duration=12" $(silence 12) \
   -target pal-dvd -b:v 1200k -maxrate 2000k -shortest t1.mpg
# shellcheck disable=SC2046
ff -f lavfi -i "smptebars=size=720x576:rate=25:duration=6" $(silence 6) \
   -target pal-dvd -b:v 1200k -maxrate 2000k -shortest t2.mpg

# Menu background: three grey boxes on dark blue, where the buttons are.
# shellcheck disable=SC2046
ff -f lavfi -i "color=c=0x102040:size=720x576:rate=25:duration=2" $(silence 2) \
   -vf "drawbox=x=100:y=100:w=200:h=80:color=gray:t=fill,drawbox=x=100:y=250:w=200:h=80:color=gray:t=fill,drawbox=x=100:y=400:w=200:h=80:color=gray:t=fill" \
   -target pal-dvd -b:v 800k -shortest menu.mpg

# Highlight and select pictures: indexed PNGs (transparent background, one
# colour outlining each button), written directly.
python3 - <<'PY'
import struct, zlib
W, H = 720, 576
BOXES = [(100, 100, 300, 180), (100, 250, 300, 330), (100, 400, 300, 480)]
def png(name, rgb):
    rows = []
    for y in range(H):
        row = bytearray(W)
        for (x0, y0, x1, y1) in BOXES:
            if y0 <= y < y1:
                edge = y < y0 + 6 or y >= y1 - 6
                for x in range(x0, x1):
                    if edge or x < x0 + 6 or x >= x1 - 6:
                        row[x] = 1
        rows.append(b"\0" + bytes(row))
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 3, 0, 0, 0))
    data += chunk(b"PLTE", bytes([0, 0, 0]) + bytes(rgb))
    data += chunk(b"tRNS", bytes([0, 255]))
    data += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    data += chunk(b"IEND", b"")
    open(name, "wb").write(data)
png("highlight.png", (255, 255, 0))
png("select.png", (255, 0, 0))
PY

cat > spu.xml <<'XML'
<subpictures><stream><spu start="00:00:00.00" force="yes"
  highlight="highlight.png" select="select.png">
  <button name="b1" x0="100" y0="100" x1="300" y1="180" down="b2"/>
  <button name="b2" x0="100" y0="250" x1="300" y1="330" up="b1" down="b3"/>
  <button name="b3" x0="100" y0="400" x1="300" y1="480" up="b2"/>
</spu></stream></subpictures>
XML
spumux -v 0 spu.xml < menu.mpg > menu_spu.mpg 2>spumux.log || { cat spumux.log >&2; exit 1; }

cat > dvd.xml <<'XML'
<dvdauthor>
  <vmgm>
    <menus><video format="pal" aspect="4:3"/></menus>
    <fpc>jump titleset 1 menu;</fpc>
  </vmgm>
  <titleset>
    <menus>
      <video format="pal" aspect="4:3"/>
      <pgc entry="root">
        <button name="b1">jump title 1;</button>
        <button name="b2">jump title 2;</button>
        <button name="b3">jump title 1 chapter 3;</button>
        <vob file="menu_spu.mpg" pause="inf"/>
      </pgc>
    </menus>
    <titles>
      <video format="pal" aspect="4:3"/>
      <pgc>
        <vob file="t1.mpg" chapters="0,0:03,0:06,0:09"/>
        <post>call menu;</post>
      </pgc>
      <pgc>
        <vob file="t2.mpg" chapters="0,0:03"/>
        <post>call menu;</post>
      </pgc>
    </titles>
  </titleset>
</dvdauthor>
XML
rm -rf dvd
dvdauthor -o dvd -x dvd.xml >dvdauthor.log 2>&1 || { cat dvdauthor.log >&2; exit 1; }
mkdir -p "$out"
rm -rf "$out/VIDEO_TS"
mv dvd/VIDEO_TS "$out/VIDEO_TS"
