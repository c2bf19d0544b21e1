#!/usr/bin/env python3
"""Time of a snapshot on the whole Vindaro binary beside mpv's screenshot and
ffmpeg's single-frame decode, on 720p and 1080p clips, in one run.

Usage: bench/snapshot_time.py [BUILD_DIR]   (default: build)

Makes a 20 s testsrc2 H.264 clip of each size, then for each:
  - Vindaro, started on the clip in snapshot mode (a settings file of its own
    with SNAP=1): the main window gets the input focus and Ctrl+C goes to it
    through the X server (xdotool); measured from just before the key is sent
    to the player's "snapshot shown" line (vindaro.window), which it logs once
    the snapshot window holding the converted frame has been shown. The clip
    plays meanwhile.
  - mpv, playing the same clip: "screenshot-to-file" (PNG, the video frame at
    its own size) over its IPC socket, to its reply once the file is written.
  - ffmpeg: one frame decoded at 5 s and written as BMP, the whole process,
    as the floor of "decode one frame and write it".
RUNS of each; medians, min and max in milliseconds on stdout. mpv and
xdotool are installed with apt-get when missing; without $DISPLAY a private
Xvfb is started.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import json
import socket

from benchlib import ensure_display, ensure_tools, stop, vindaro_binary
from seek_latency import MpvIpc

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
RUNS = 7
SIZES = [(1280, 720), (1920, 1080)]


def make_clip(folder, width, height, seconds=20):
    clip = os.path.join(folder, f"snap_{width}x{height}.mp4")
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    f"testsrc2=size={width}x{height}:rate=30:duration={seconds}",
                    "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "30", clip],
                   check=True)
    return clip


class LogLines:
    """Reads a process's output on a thread and keeps each line with its arrival time."""

    def __init__(self, proc):
        self.lines = []
        self.cond = threading.Condition()
        threading.Thread(target=self._read, args=(proc.stdout,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            with self.cond:
                self.lines.append((time.monotonic(), line))
                self.cond.notify_all()

    def mark(self):
        with self.cond:
            return len(self.lines)

    def wait_for(self, marker, after=0, timeout=10.0):
        """Arrival time of the first line from index `after` on holding `marker`; None if none came."""
        end = time.monotonic() + timeout
        with self.cond:
            while True:
                for when, line in self.lines[after:]:
                    if marker in line:
                        return when
                left = end - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def vindaro_snapshots(vindaro, clip, scratch):
    home = tempfile.mkdtemp(dir=scratch)
    runtime = tempfile.mkdtemp(dir=scratch)
    os.chmod(runtime, 0o700)
    settings = os.path.join(home, "vindaro.ini")
    with open(settings, "w") as f:
        f.write("[SET]\nSNAP=1\n")
    env = dict(os.environ, QT_LOGGING_RULES="vindaro.window.info=true;vindaro.engine.info=true",
               VINDARO_SETTINGS_FILE=settings, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_RUNTIME_DIR=runtime, HOME=home,
               VINDARO_NO_ERROR_DIALOG="1")
    proc = subprocess.Popen([vindaro, clip], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    log = LogLines(proc)
    times = []
    try:
        if log.wait_for(b"first frame shown", timeout=20) is None:
            return times
        time.sleep(1.0)
        windows = xdotool("search", "--sync", "--onlyvisible", "--pid", str(proc.pid), "--name", "^Vindaro")
        if not windows:
            return times
        for _ in range(RUNS):
            xdotool("windowfocus", "--sync", windows[0])
            mark = log.mark()
            start = time.monotonic()
            xdotool("key", "ctrl+c")
            painted = log.wait_for(b"snapshot shown", mark)
            if painted is not None:
                times.append(1000 * (painted - start))
            time.sleep(0.5)
    finally:
        stop(proc, 5)
    return times


def mpv_request(ipc, *command, timeout=10.0):
    """Sends a command over mpv's IPC and waits for its reply; True on success."""
    ipc.sock.sendall(json.dumps({"command": list(command), "request_id": 1}).encode() + b"\n")
    end = time.monotonic() + timeout
    ipc.sock.settimeout(0.1)
    while time.monotonic() < end:
        while b"\n" in ipc.buffer:
            line, ipc.buffer = ipc.buffer.split(b"\n", 1)
            reply = json.loads(line)
            if reply.get("request_id") == 1:
                return reply.get("error") == "success"
        try:
            ipc.buffer += ipc.sock.recv(65536)
        except socket.timeout:
            pass
    return False


def mpv_screenshots(clip, scratch):
    path = os.path.join(scratch, "mpv-ipc")
    proc = subprocess.Popen(["mpv", "--no-config", "--really-quiet", "--vo=x11", "--ao=null", "--hwdec=no",
                             "--screenshot-format=png", f"--input-ipc-server={path}", clip],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times = []
    try:
        ipc = MpvIpc(path)
        ipc.wait_event("playback-restart", 10.0)
        time.sleep(1.0)
        for i in range(RUNS):
            start = time.monotonic()
            if mpv_request(ipc, "screenshot-to-file", os.path.join(scratch, f"mpv{i}.png"), "video"):
                times.append(1000 * (time.monotonic() - start))
            time.sleep(0.5)
    finally:
        stop(proc, 5)
    return times


def ffmpeg_frames(clip, scratch):
    times = []
    for _ in range(RUNS):
        start = time.monotonic()
        done = subprocess.run(["ffmpeg", "-v", "error", "-y", "-ss", "5", "-i", clip, "-frames:v", "1",
                               os.path.join(scratch, "floor.bmp")])
        if done.returncode == 0:
            times.append(1000 * (time.monotonic() - start))
    return times


def report(name, values):
    if not values:
        print(f"{name} failed")
        return
    print(f"{name}_ms median {statistics.median(values):.1f} min {min(values):.1f} "
          f"max {max(values):.1f} runs {len(values)}/{RUNS}")


def main():
    vindaro = vindaro_binary(BUILD)
    ensure_tools([("mpv", "mpv"), ("xdotool", "xdotool")])
    xvfb = ensure_display()
    try:
        with tempfile.TemporaryDirectory() as scratch:
            for width, height in SIZES:
                clip = make_clip(scratch, width, height)
                label = f"{height}p"
                report(f"vindaro_snapshot_{label}", vindaro_snapshots(vindaro, clip, scratch))
                report(f"mpv_screenshot_{label}", mpv_screenshots(clip, scratch))
                report(f"ffmpeg_one_frame_{label}", ffmpeg_frames(clip, scratch))
    finally:
        if xvfb:
            xvfb.terminate()


if __name__ == "__main__":
    main()
