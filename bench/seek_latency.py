#!/usr/bin/env python3
"""Seek latency and CPU load of Vindaro beside mpv and gst-play-1.0, in one run.

Usage: bench/seek_latency.py [BUILD_DIR]   (default: build)

Makes a 20 s 640x360 H.264/AAC clip, then measures on the same display:
  - Vindaro (bench program vindaro_seek_latency): mouse release on the seek bar
    to the first paint at the new place, playing and paused; CPU share at rate
    1.0 and 2.0.
  - mpv: "seek" command over its IPC socket to its "playback-restart" event;
    CPU share at --speed 1.0 and 2.0.
  - gst-play-1.0 (playbin): CPU share at rate 1.0 (it has no rate option).
Peers are installed with apt-get when missing. Without $DISPLAY a private Xvfb
is started. Results go to stdout as "name value" lines.
"""
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

from benchlib import ensure_display, ensure_tools, make_clip, stop

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
CPU_SECONDS = 10
SEEKS = 20
CLK_TCK = os.sysconf("SC_CLK_TCK")








def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])   # utime + stime


def cpu_share(command, seconds=CPU_SECONDS, warmup=2.0):
    """CPU percent of `command` over `seconds` after a warm-up; None if it died."""
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(warmup)
        if proc.poll() is not None:
            return None
        before, t0 = cpu_ticks(proc.pid), time.monotonic()
        time.sleep(seconds)
        if proc.poll() is not None:
            return None
        return 100.0 * (cpu_ticks(proc.pid) - before) / CLK_TCK / (time.monotonic() - t0)
    finally:
        stop(proc, 5)


def mpv_command(clip, extra):
    return ["mpv", "--no-config", "--really-quiet", "--vo=x11", "--ao=null", "--loop-file=inf",
            "--geometry=800x450", clip] + extra


class MpvIpc:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX)
        for _ in range(100):
            try:
                self.sock.connect(path)
                break
            except OSError:
                time.sleep(0.05)
        self.buffer = b""

    def send(self, *command):
        self.sock.sendall(json.dumps({"command": list(command)}).encode() + b"\n")

    def wait_event(self, name, timeout=3.0):
        end = time.monotonic() + timeout
        self.sock.settimeout(0.1)
        while time.monotonic() < end:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                if json.loads(line).get("event") == name:
                    return True
            try:
                self.buffer += self.sock.recv(65536)
            except socket.timeout:
                pass
        return False


def mpv_seek_latency(clip, paused):
    path = tempfile.mktemp(prefix="mpv-ipc-")
    extra = [f"--input-ipc-server={path}"] + (["--pause"] if paused else [])
    proc = subprocess.Popen(mpv_command(clip, extra), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        ipc = MpvIpc(path)
        ipc.wait_event("playback-restart", 5.0)
        latencies = []
        for i in range(SEEKS):
            target = (i * 7 + 3) % 19
            t0 = time.monotonic()
            ipc.send("seek", target, "absolute")
            if ipc.wait_event("playback-restart"):
                latencies.append(1000 * (time.monotonic() - t0))
            time.sleep(0.15)
        return latencies
    finally:
        proc.terminate()
        proc.wait(5)


def main():
    ensure_tools([("mpv", "mpv"), ("gst-play-1.0", "gstreamer1.0-plugins-base-apps")])
    xvfb = ensure_display()
    results = []
    try:
        with tempfile.TemporaryDirectory() as folder:
            clip = make_clip(folder, 20)
            program = os.path.join(BUILD, "bench", "vindaro_seek_latency")
            env = dict(os.environ, XDG_CONFIG_HOME=folder, XDG_DATA_HOME=folder,
                       VINDARO_SETTINGS_FILE=os.path.join(folder, "vindaro.ini"),
                       VINDARO_NO_ERROR_DIALOG="1", QT_LOGGING_RULES="vindaro.*=false")
            out = subprocess.run([program, clip, str(SEEKS), str(CPU_SECONDS)], env=env,
                                 capture_output=True, text=True, timeout=600)
            results += [line for line in out.stdout.splitlines() if line.strip()]
            if out.returncode != 0:
                results.append(f"vindaro_failed {out.returncode} {out.stderr.strip()[-200:]}")

            if shutil.which("mpv"):
                for paused in (False, True):
                    mode = "paused" if paused else "playing"
                    lat = mpv_seek_latency(clip, paused)
                    if lat:
                        results.append(f"mpv_seek_ms_median_{mode} {statistics.median(lat):.1f}")
                        results.append(f"mpv_seek_ms_p90_{mode} {sorted(lat)[int(0.9 * (len(lat) - 1) + 0.5)]:.1f}")
                for speed in (1.0, 2.0):
                    share = cpu_share(mpv_command(clip, [f"--speed={speed}"]))
                    results.append(f"mpv_cpu_percent_rate_{speed:.1f} {share:.1f}" if share is not None
                                   else f"mpv_cpu_percent_rate_{speed:.1f} failed")
            if shutil.which("gst-play-1.0"):
                share = cpu_share(["gst-play-1.0", "-q", "--no-interactive", "--audiosink=fakesink sync=true", clip], seconds=CPU_SECONDS,
                                  warmup=1.0)
                results.append(f"gst-play_cpu_percent_rate_1.0 {share:.1f}" if share is not None
                               else "gst-play_cpu_percent_rate_1.0 failed")
    finally:
        if xvfb:
            xvfb.terminate()
    print("\n".join(results))


if __name__ == "__main__":
    main()
