#!/usr/bin/env python3
"""The whole `vindaro` binary beside mpv, in one run, with the same video area
for both: a Vindaro window of 1000x700 and an mpv window of exactly Vindaro's
video area (1000 x the height found on the screen, about 634).

Usage: bench/whole_player.py [--quick] [--dvd-only] [--plays-only [--clip NAME]...] [--seconds S] [--runs N] [--media DIR] [BUILD_DIR]

Table 1, each figure beside its peer, their ratio and the goal:
  start     process start to the first picture on the screen (its pixels read
            from the X server: three bars of a colour-bar clip), RUNS starts
            each, taking turns; start_cpu is the CPU time the process had
            used by then, a figure that holds under load.
  cpu, rss  a 1280x720 30 fps H.264 clip played for S seconds after its first
            frame (CPU of the process, all threads, in percent of one core;
            peak memory VmHWM); the decode floor is playbin into synchronised
            fakesinks, decoding at the clip's pace with nothing drawn.
  hand-off  a player shows clip A; a second process is started on clip B;
            time from that start to clip B's bars on the screen. Vindaro: a
            second `vindaro B`. mpv: a new python3 process writing "loadfile"
            to mpv's IPC socket.
  DVD       process start to the menu's first picture on the screen, Vindaro
            on the volume's VIDEO_TS.IFO beside `gst-launch-1.0 playbin
            dvd://` (ximagesink, a synchronised fakesink for the sound).
Table 2, cost as the work grows: 720p30, 1080p30, 1080p60 and 2160p30 H.264
  and 1080p30 HEVC, S seconds each in the same window, Vindaro and mpv in
  turns: CPU, peak memory, the X server's CPU over the same span, and frames
  dropped (Vindaro: its "vindaro.engine.qos" lines, the newest count of each
  element that posted a QoS message plus frames replaced before they were
  painted; mpv: frame-drop-count + decoder-frame-drop-count over IPC).

--quick: 6 s plays, 3 starts each, 720p30 and 1080p60 only.
--dvd-only: the DVD row alone, measured the same way (RUNS starts each).
--plays-only: table 2 alone (no starts, hand-offs or DVD menus), for the
  clips named with --clip (a row's first word: 720p30, 2160p30, ...; every
  row when none is named).
Clips are made once and kept in BUILD_DIR/benchmedia. mpv plays with --vo=x11
--hwdec=no --ao=null; Vindaro finds no sound device and keeps time with a sink
that only keeps the clock. A private Xvfb without a window manager is started,
so windows stand where they ask to. The load average stands beside each part,
since figures taken on a busy machine are not those of a quiet one.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

from benchlib import (ScreenProbe, Watched, cpu_seconds, ensure_tools, load_average, make_clip, mpv_request,
                      peak_mb, private_display, stop, vindaro_binary, vindaro_env)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINDOW = (1000, 700)
VINDARO_MARK = b"first frame shown"
MPV_MARK = b"first video frame after restart shown"
QOS_LINE = re.compile(rb"frames dropped by (\S+): (\d+)")
REPLACED_LINE = re.compile(rb"frames replaced before painting: (\d+)")

# smptebars: seven bars over the top two thirds; probed at the middle of
# bars 1, 3 and 5 (yellow, green, red), which a flipped clip swaps.
BARS = {1: (191, 191, 0), 3: (0, 191, 0), 5: (191, 0, 0)}
# The DVD menu: three grey buttons on dark blue (tests/support/make-dvd.sh),
# in the volume's 720x576 picture.
MENU_POINTS = [(200, 140, (128, 128, 128)), (200, 290, (128, 128, 128)),
               (200, 215, (16, 32, 64)), (500, 290, (16, 32, 64))]
SCALING = [("720p30 H.264", "1280x720", 30, "libx264"), ("1080p30 H.264", "1920x1080", 30, "libx264"),
           ("1080p60 H.264", "1920x1080", 60, "libx264"), ("2160p30 H.264", "3840x2160", 30, "libx264"),
           ("1080p30 HEVC", "1920x1080", 30, "libx265")]
QUICK_SCALING = ["720p30 H.264", "1080p60 H.264"]


# Places on the screen ------------------------------------------------------

def letter_box(picture_w, picture_h, area):
    """The picture's rectangle in an area (x, y, w, h), as both players place it."""
    x, y, w, h = area
    shown_w, shown_h = w, round(w * picture_h / picture_w)
    if shown_h > h:
        shown_w, shown_h = round(h * picture_w / picture_h), h
    return x + (w - shown_w) // 2, y + (h - shown_h) // 2, shown_w, shown_h


def bar_points(picture, flipped=False):
    x, y, w, h = picture
    return [(x + int(w * (i + 0.5) / 7), y + h // 3, BARS[6 - i if flipped else i]) for i in (1, 3, 5)]


def menu_points(picture):
    x, y, w, h = picture
    return [(x + px * w // 720, y + py * h // 576, colour) for px, py, colour in MENU_POINTS]


def picture_top(probe, area):
    """The first row of a shown 16:9 bar picture, read down the middle of the
    green bar; None when no bar shows."""
    x, y, w, h = area
    column = probe.row(x + w // 2, y, 1, h)
    for row, colour in enumerate(column):
        if all(abs(a - b) <= 60 for a, b in zip(colour, BARS[3])):
            return y + row
    return None


# Players -------------------------------------------------------------------

class Bench:
    def __init__(self, args, scratch):
        self.args = args
        self.scratch = scratch
        self.vindaro = vindaro_binary(args.build)
        self.probe = ScreenProbe()
        self.area = None   # Vindaro's video area, found on the screen

    def vindaro_env(self):
        env = vindaro_env(self.scratch, {"QT_LOGGING_RULES": "vindaro.engine.info=true;vindaro.engine.qos.info=true"})
        width, height = WINDOW
        with open(env["VINDARO_SETTINGS_FILE"], "w") as ini:
            ini.write(f"[RECT]\nTOP=0\nLEFT=0\nRIGHT={width}\nBOTTOM={height}\n")
        return env

    def mpv(self, clip, *extra):
        _, _, w, h = self.area
        return ["mpv", "--no-config", "--vo=x11", "--hwdec=no", "--ao=null", f"--geometry={w}x{h}+0+0",
                "--msg-level=all=error,cplayer=v"] + list(extra) + [clip]

    def find_area(self, bars):
        """Vindaro's video area: the window's width, and the height that puts a
        16:9 picture where it shows (the area is centred on the picture)."""
        width, height = WINDOW
        player = Watched([self.vindaro, bars], self.vindaro_env())
        try:
            if player.wait_for(VINDARO_MARK) is None:
                sys.exit("Vindaro showed no first frame")
            top = None
            deadline = time.monotonic() + 5
            while top is None and time.monotonic() < deadline:
                top = picture_top(self.probe, (0, 0, width, height))
                time.sleep(0.05)
            if top is None:
                sys.exit("Vindaro's picture was not found on the screen")
            self.area = (0, 0, width, 2 * top + round(width * 9 / 16))
        finally:
            player.stop()
        mpv = Watched(self.mpv(bars))
        try:
            mpv.wait_for(MPV_MARK)
            time.sleep(0.3)
            mpv_top = picture_top(self.probe, self.area)
        finally:
            mpv.stop()
        print(f"video area {self.area[2]}x{self.area[3]}: picture top at row {top} in Vindaro, {mpv_top} in mpv")

    def start_cost(self, command, points, env=None):
        """(ms from start to `points` on the screen, CPU ms of the process by then), or (None, None)."""
        watched = Watched(command, env)
        try:
            shown = self.probe.wait_for(points, watched.start + 20, lambda: watched.proc.poll() is None)
            if shown is None:
                return None, None
            return (shown - watched.start) * 1000.0, cpu_seconds(watched.proc.pid) * 1000.0
        finally:
            watched.stop()

    def vindaro_handoff(self, clip_a, clip_b, picture):
        env = self.vindaro_env()
        player = Watched([self.vindaro, clip_a], env)
        try:
            if self.probe.wait_for(bar_points(picture), time.monotonic() + 20) is None:
                return None
            time.sleep(0.5)
            start = time.monotonic()
            sender = subprocess.Popen([self.vindaro, clip_b], env=env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            shown = self.probe.wait_for(bar_points(picture, flipped=True), start + 10)
            sender.wait(10)
            return None if shown is None else (shown - start) * 1000.0
        finally:
            player.stop()

    def mpv_handoff(self, clip_a, clip_b, picture):
        ipc = os.path.join(self.scratch, f"mpv-{time.monotonic_ns()}.sock")
        player = Watched(self.mpv(clip_a, "--keep-open=yes", f"--input-ipc-server={ipc}"))
        try:
            if self.probe.wait_for(bar_points(picture), time.monotonic() + 20) is None:
                return None
            time.sleep(0.5)
            sender = ("import json,socket,sys; s=socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); "
                      "s.sendall(json.dumps({'command': ['loadfile', sys.argv[2]]}).encode()+b'\\n'); s.recv(4096)")
            start = time.monotonic()
            subprocess.run([sys.executable, "-c", sender, ipc, clip_b], timeout=10, check=False)
            shown = self.probe.wait_for(bar_points(picture, flipped=True), start + 10)
            return None if shown is None else (shown - start) * 1000.0
        finally:
            player.stop()

    def play(self, command, marker, env=None, ipc=None):
        """Plays for the set seconds after the first frame; a dict of figures, or None."""
        xserver = int(os.environ["BENCH_XVFB_PID"])
        watched = Watched(command, env)
        try:
            if marker is not None and watched.wait_for(marker) is None:
                return None
            if marker is None:
                time.sleep(1.0)
            pid = watched.proc.pid
            cpu0, x0, t0 = cpu_seconds(pid), cpu_seconds(xserver), time.monotonic()
            if not watched.collect(self.args.seconds):
                return None
            span = time.monotonic() - t0
            figures = {"cpu": (cpu_seconds(pid) - cpu0) / span * 100.0,
                       "x": (cpu_seconds(xserver) - x0) / span * 100.0, "peak": peak_mb(pid)}
            if ipc:
                vo, decoder = (mpv_request(ipc, ["get_property", p]) for p in ("frame-drop-count",
                                                                                "decoder-frame-drop-count"))
                figures["dropped"] = None if vo is None or decoder is None else vo + decoder
            elif env is not None:
                watched.collect(0.2)   # what the player logged until now
                figures["dropped"] = vindaro_dropped(watched.buffer)
            return figures
        finally:
            watched.stop()

    def scaling_row(self, clip):
        ipc = os.path.join(self.scratch, f"mpv-{time.monotonic_ns()}.sock")
        return {
            "vindaro": self.play([self.vindaro, clip], VINDARO_MARK, self.vindaro_env()),
            "mpv": self.play(self.mpv(clip, f"--input-ipc-server={ipc}"), MPV_MARK, ipc=ipc),
            "floor": self.play(floor_command(clip), None),
        }


def vindaro_dropped(log):
    """Frames Vindaro did not show: the newest count of each element that
    posted a QoS message, plus the frames replaced before they were painted."""
    newest = {}
    for element, count in QOS_LINE.findall(log):
        newest[element] = int(count)
    replaced = [int(n) for n in REPLACED_LINE.findall(log)]
    return sum(newest.values()) + (replaced[-1] if replaced else 0)


def floor_command(clip):
    uri = "file://" + os.path.abspath(clip)
    return ["gst-launch-1.0", "-q", "playbin", f"uri={uri}",
            "video-sink=fakesink sync=true", "audio-sink=fakesink sync=true"]


# Figures -------------------------------------------------------------------

def median(values):
    got = [v for v in values if v is not None]
    return statistics.median(got) if got else None


def spread(values):
    got = [v for v in values if v is not None]
    return f"{min(got):.0f}-{max(got):.0f}, {len(got)}/{len(values)} runs" if got else "no run"


def print_row(figure, ours, peer, goal=None, kind="ratio", detail=""):
    """One line: figure, Vindaro, peer, ratio and its goal (ratio <= goal, or
    an absolute bound on Vindaro's figure with kind="bound")."""
    if ours is None or peer is None:
        print(f"{figure:46} {fmt(ours):>9} {fmt(peer):>9}   failed {detail}")
        return
    ratio = ours / peer if peer else float("inf")
    verdict = ""
    if goal is not None:
        met = (ours if kind == "bound" else ratio) <= goal
        verdict = f"goal {'<=' if kind == 'ratio' else 'Vindaro <='} {goal:g}: {'met' if met else 'NOT met'}"
    print(f"{figure:46} {fmt(ours):>9} {fmt(peer):>9} {ratio:6.2f}  {verdict} {detail}")


def fmt(value):
    return "-" if value is None else f"{value:.1f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--dvd-only", action="store_true")
    parser.add_argument("--plays-only", action="store_true")
    parser.add_argument("--clip", action="append", default=[], help="with --plays-only: 720p30, 2160p30, ...")
    parser.add_argument("--seconds", type=float)
    parser.add_argument("--runs", type=int)
    parser.add_argument("--media", help="where the clips are made and kept (default BUILD_DIR/benchmedia)")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.seconds = args.seconds or (6.0 if args.quick else 20.0)
    args.runs = args.runs or (3 if args.quick else 7)
    ensure_tools([("mpv", "mpv"), ("gst-launch-1.0", "gstreamer1.0-tools"), ("dvdauthor", "dvdauthor")])
    media = os.path.abspath(args.media or os.path.join(args.build, "benchmedia"))
    os.makedirs(media, exist_ok=True)
    print(f"# whole player beside mpv, {load_average()}", flush=True)
    bars = make_clip(media, 10, "1280x720", "bars.mp4", source="smptebars",
                     video_filter="noise=alls=12:allf=t", reuse=True)
    bars_flipped = make_clip(media, 10, "1280x720", "bars_flipped.mp4", source="smptebars",
                             video_filter="noise=alls=12:allf=t,hflip", reuse=True)
    dvd = os.path.join(media, "dvd")
    if not os.path.exists(os.path.join(dvd, "VIDEO_TS", "VIDEO_TS.IFO")):
        subprocess.run(["sh", os.path.join(ROOT, "tests", "support", "make-dvd.sh"), dvd], check=True)
    rows = [row for row in SCALING if not args.dvd_only and (not args.quick or row[0] in QUICK_SCALING)
            and (not args.clip or row[0].split()[0] in args.clip)]
    seconds = int(args.seconds) + 5
    clips = {name: make_clip(media, seconds, size, f"{name.split()[0]}_{codec}_{seconds}s.mp4", rate=rate,
                             codec=codec, reuse=True) for name, size, rate, codec in rows}

    xvfb = private_display()
    os.environ["BENCH_XVFB_PID"] = str(xvfb.pid)
    try:
        with tempfile.TemporaryDirectory() as scratch:
            bench = Bench(args, scratch)
            bench.find_area(bars)
            picture = letter_box(1280, 720, bench.area)
            menu_vindaro = menu_points(letter_box(4, 3, bench.area))
            menu_gst = menu_points((0, 0, 768, 576))   # ximagesink's window: the 4:3 picture at 576 lines
            gst_dvd = ["gst-launch-1.0", "-q", "playbin", f"uri=dvd://{dvd}", "video-sink=ximagesink",
                       "audio-sink=fakesink sync=true"]
            ifo = os.path.join(dvd, "VIDEO_TS", "VIDEO_TS.IFO")

            starts = {"vindaro": [], "mpv": []}
            handoffs = {"vindaro": [], "mpv": []}
            dvd_starts = {"vindaro": [], "gst": []}
            for _ in range(0 if args.plays_only else args.runs):
                if not args.dvd_only:
                    starts["vindaro"].append(bench.start_cost([bench.vindaro, bars], bar_points(picture),
                                                              bench.vindaro_env()))
                    starts["mpv"].append(bench.start_cost(bench.mpv(bars), bar_points(picture)))
                    handoffs["vindaro"].append(bench.vindaro_handoff(bars, bars_flipped, picture))
                    handoffs["mpv"].append(bench.mpv_handoff(bars, bars_flipped, picture))
                dvd_starts["vindaro"].append(bench.start_cost([bench.vindaro, ifo], menu_vindaro,
                                                              bench.vindaro_env()))
                dvd_starts["gst"].append(bench.start_cost(gst_dvd, menu_gst))
            start_load = load_average()

            playing = {}
            for name, *_ in rows:
                playing[name] = bench.scaling_row(clips[name])
            play_load = load_average()

            if not args.plays_only:
                print(f"\n{'figure':46} {'Vindaro':>9} {'peer':>9}  ratio  goal   ({start_load} after the starts)")
                if not args.dvd_only:
                    wall = {k: median([w for w, _ in v]) for k, v in starts.items()}
                    cpu = {k: median([c for _, c in v]) for k, v in starts.items()}
                    print_row("start -> first frame on screen, ms (mpv)", wall["vindaro"], wall["mpv"], 0.9,
                              detail=f"[Vindaro {spread([w for w, _ in starts['vindaro']])}; "
                                     f"mpv {spread([w for w, _ in starts['mpv']])}]")
                    print_row("CPU used by the first frame, ms (mpv)", cpu["vindaro"], cpu["mpv"])
                    hd = playing.get("720p30 H.264", {})
                    v, m, f = (hd.get(k) or {} for k in ("vindaro", "mpv", "floor"))
                    print_row(f"CPU, {args.seconds:g} s of 720p30 H.264, % of a core (mpv)", v.get("cpu"), m.get("cpu"))
                    print_row("CPU against the decode-only floor (floor)", v.get("cpu"), f.get("cpu"), 1.3)
                    print_row("peak memory 720p, MB (mpv)", v.get("peak"), m.get("peak"), 1.05)
                    print_row("hand-off -> b's first frame, ms (mpv IPC)", median(handoffs["vindaro"]),
                              median(handoffs["mpv"]), 150, kind="bound",
                              detail=f"[Vindaro {spread(handoffs['vindaro'])}; mpv {spread(handoffs['mpv'])}]")
                dvd_wall = {k: [w for w, _ in v] for k, v in dvd_starts.items()}
                print_row("DVD -> menu's first picture, ms (gst-launch)", median(dvd_wall["vindaro"]),
                          median(dvd_wall["gst"]), 1.1,
                          detail=f"[Vindaro {spread(dvd_wall['vindaro'])}; gst {spread(dvd_wall['gst'])}]")
                print_row("CPU used by the menu's first picture, ms (gst)",
                          median([c for _, c in dvd_starts["vindaro"]]), median([c for _, c in dvd_starts["gst"]]))

            if rows:
                print(f"\n{'clip':14} {'CPU % V':>8} {'mpv':>6} {'V/mpv':>6} {'floor':>6} {'X srv V':>8} {'mpv':>5} "
                      f"{'peak MB V':>10} {'mpv':>6} {'dropped V':>10} {'mpv':>5}  goal (CPU <= mpv, dropped <= mpv)"
                      f"   ({play_load} after the plays)")
                for name, *_ in rows:
                    v, m, f = (playing[name].get(k) or {} for k in ("vindaro", "mpv", "floor"))
                    ratio = v["cpu"] / m["cpu"] if v.get("cpu") and m.get("cpu") else None
                    met = (None if ratio is None or v.get("dropped") is None or m.get("dropped") is None
                           else ratio <= 1.0 and v["dropped"] <= m["dropped"])
                    print(f"{name:14} {fmt(v.get('cpu')):>8} {fmt(m.get('cpu')):>6} {'-' if ratio is None else f'{ratio:.2f}':>6} "
                          f"{fmt(f.get('cpu')):>6} {fmt(v.get('x')):>8} {fmt(m.get('x')):>5} {fmt(v.get('peak')):>10} "
                          f"{fmt(m.get('peak')):>6} {str(v.get('dropped', '-')):>10} {str(m.get('dropped', '-')):>5}  "
                          f"{'-' if met is None else 'met' if met else 'NOT met'}")
            print(f"# done, {load_average()}")
    finally:
        bench.probe.close() if "bench" in locals() else None
        stop(xvfb)


if __name__ == "__main__":
    main()
