#!/usr/bin/env python3
"""The whole `vindaro` binary beside mpv, in one run: start to first frame,
CPU and peak memory while playing 720p, and hand-off to first frame.

Usage: bench/whole_player.py [BUILD_DIR] [PLAY_SECONDS]   (defaults: build, 15)

  start:    process start to the first picture shown, RUNS starts each,
            taking turns (Vindaro's "first frame shown" engine line, mpv's
            "first video frame after restart shown"); start_cpu is the CPU
            time the process had used by then, a figure that holds under load.
  cpu/rss:  a 1280x720 30 fps H.264/AAC clip played for PLAY_SECONDS after
            its first frame; CPU is user+system time of the process over that
            span in percent of one core, peak memory is VmHWM. The decode
            floor is playbin into synchronised fakesinks: decoding at the
            clip's pace with nothing drawn.
  hand-off: a player shows clip A; a second process is started on clip B;
            time from that start to clip B's first frame in the first player.
            Vindaro: the real hand-off (a second `vindaro` process). mpv: a
            new python3 process writing "loadfile" to mpv's IPC socket.
mpv plays with --vo=x11 --ao=null (Xvfb has no GL and no sound card here).
Without $DISPLAY a private Xvfb is started. Figures go to stdout.
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

from benchlib import Watched, ensure_display, ensure_tools, make_clip, report, time_to_line, vindaro_binary, vindaro_env

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
PLAY_SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 15.0
RUNS = 7
VINDARO_MARK = b"first frame shown"
MPV_MARK = b"first video frame after restart shown"
MPV = ["mpv", "--no-config", "--vo=x11", "--ao=null", "--msg-level=all=error,cplayer=v"]
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS   # utime, stime


def peak_mb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) / 1024.0
    return None


def playing_cost(command, marker, env=None):
    """(CPU percent of one core, peak MB) over PLAY_SECONDS after the first frame, or (None, None)."""
    watched = Watched(command, env)
    try:
        if marker is not None and watched.wait_for(marker) is None:
            return None, None
        if marker is None:
            time.sleep(1.0)
        pid = watched.proc.pid
        cpu0, t0 = cpu_seconds(pid), time.monotonic()
        time.sleep(PLAY_SECONDS)
        if watched.proc.poll() is not None:
            return None, None
        cpu = (cpu_seconds(pid) - cpu0) / (time.monotonic() - t0) * 100.0
        return cpu, peak_mb(pid)
    finally:
        watched.stop()


def start_cost(command, marker, env=None):
    """(ms from start to the first-frame line, CPU ms of the process by then), or (None, None).
    The CPU figure (all threads, user+system) holds under load; the time does not."""
    watched = Watched(command, env)
    try:
        at = watched.wait_for(marker)
        if at is None:
            return None, None
        return (at - watched.start) * 1000.0, cpu_seconds(watched.proc.pid) * 1000.0
    finally:
        watched.stop()


def vindaro_handoff(vindaro, env, clip_a, clip_b):
    player = Watched([vindaro, clip_a], env)
    try:
        if player.wait_for(VINDARO_MARK) is None:
            return None
        time.sleep(0.5)
        start = time.monotonic()
        sender = subprocess.Popen([vindaro, clip_b], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shown = player.wait_for(VINDARO_MARK)
        sender.wait(10)
        return None if shown is None else (shown - start) * 1000.0
    finally:
        player.stop()


def mpv_handoff(scratch, clip_a, clip_b):
    ipc = os.path.join(scratch, f"mpv-{time.monotonic_ns()}.sock")
    player = Watched(MPV + ["--keep-open=yes", f"--input-ipc-server={ipc}", clip_a])
    try:
        if player.wait_for(MPV_MARK) is None:
            return None
        time.sleep(0.5)
        command = json.dumps({"command": ["loadfile", clip_b]})
        sender = ("import socket,sys; s=socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); "
                  "s.sendall(sys.argv[2].encode()+b'\\n'); s.recv(4096)")
        start = time.monotonic()
        subprocess.run([sys.executable, "-c", sender, ipc, command], timeout=10, check=False)
        shown = player.wait_for(MPV_MARK)
        return None if shown is None else (shown - start) * 1000.0
    finally:
        player.stop()


def floor_command(clip):
    uri = "file://" + os.path.abspath(clip)
    return ["gst-launch-1.0", "-q", "playbin", f"uri={uri}",
            "video-sink=fakesink sync=true", "audio-sink=fakesink sync=true"]


def main():
    vindaro = vindaro_binary(BUILD)
    ensure_tools([("mpv", "mpv"), ("gst-launch-1.0", "gstreamer1.0-tools")])
    xvfb = ensure_display()
    try:
        with tempfile.TemporaryDirectory() as scratch:
            small = make_clip(scratch, 10)
            other = make_clip(scratch, 10, name="bench_other.mp4")
            hd = make_clip(scratch, int(PLAY_SECONDS) + 5, size="1280x720")

            time_to_line([vindaro, small], VINDARO_MARK, vindaro_env(scratch))   # warm the page cache
            time_to_line(MPV + [small], MPV_MARK)
            starts = {"vindaro": [], "mpv": []}
            handoffs = {"handoff_vindaro": [], "handoff_mpv": []}
            for _ in range(RUNS):
                starts["vindaro"].append(start_cost([vindaro, small], VINDARO_MARK, vindaro_env(scratch)))
                starts["mpv"].append(start_cost(MPV + [small], MPV_MARK))
                handoffs["handoff_vindaro"].append(vindaro_handoff(vindaro, vindaro_env(scratch), small, other))
                handoffs["handoff_mpv"].append(mpv_handoff(scratch, small, other))
            start_medians = {name: report(f"start_{name}", [wall for wall, _ in values])
                             for name, values in starts.items()}
            for name, values in starts.items():
                report(f"start_cpu_{name}", [cpu for _, cpu in values])
            if None not in start_medians.values():
                print(f"start_vindaro_over_mpv {start_medians['vindaro'] / start_medians['mpv']:.2f} (goal 1.0)")
            for name, values in handoffs.items():
                report(name, values)

            costs = {
                "vindaro": playing_cost([vindaro, hd], VINDARO_MARK, vindaro_env(scratch)),
                "mpv": playing_cost(MPV + [hd], MPV_MARK),
                "decode_floor": playing_cost(floor_command(hd), None),
            }
            for name, (cpu, peak) in costs.items():
                print(f"cpu_720p_{name}_percent {cpu:.1f}" if cpu is not None else f"cpu_720p_{name} failed")
                print(f"peak_rss_720p_{name}_mb {peak:.1f}" if peak is not None else f"peak_rss_720p_{name} failed")
            v, m, f = costs["vindaro"], costs["mpv"], costs["decode_floor"]
            if None not in (v[0], f[0]) and f[0] > 0:
                print(f"cpu_vindaro_over_floor {v[0] / f[0]:.2f} (goal 1.4)")
            if None not in (v[0], m[0]) and m[0] > 0:
                print(f"cpu_vindaro_over_mpv {v[0] / m[0]:.2f}")
            if None not in (v[1], m[1]) and m[1] > 0:
                print(f"peak_rss_vindaro_over_mpv {v[1] / m[1]:.2f} (goal 1.1)")
    finally:
        if xvfb:
            xvfb.terminate()


if __name__ == "__main__":
    main()
