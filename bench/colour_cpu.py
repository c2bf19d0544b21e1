#!/usr/bin/env python3
"""CPU cost of a colour adjustment while playing 720p, through the whole
player, beside mpv with the same kind of adjustment, in one run.

Usage: python3 bench/colour_cpu.py [BUILD_DIR] [WINDOWS]   (defaults: build, 8)

Plays a 1280x720 H.264/AAC clip in Vindaro and in mpv (--vo=x11), each in
two processes taken in turns (vindaro, mpv, vindaro, mpv). Inside each
process the picture goes back and forth between untouched and brightened,
and the CPU time of the process's threads (from /proc/PID/task/*/schedstat,
in nanoseconds) is taken over 4 s windows, each after 1 s of settling from
the change:

    untouched, brightened, untouched, brightened, ..., untouched

so that every brightened window has an untouched one on either side. Its
cost is its CPU time over the mean of those two neighbours, which takes out
a load that drifts slowly over the run and the differences between one
process and the next; the figure printed is the median of these costs with
their quartiles and range, also in percent of one core. WINDOWS is the
number of brightened windows per player (half in each process); the
default run takes about 4 minutes.

Vindaro is brightened as a user does it, with a real mouse drag of the
brightness knob (xdotool; knob 27 to 47, brightness 750 to 2209 of 10000)
and brought back with a click on the reset button; its engine's "colour"
lines confirm each value reached the picture. mpv gets `brightness` 20 and
0 through its IPC socket. Figures are CPU time per second of wall time
(percent of one core); the load average and the CPU the rest of the
machine used during the windows are printed beside them, since other work
on a shared machine changes them.

A private Xvfb with openbox is started when there is no $DISPLAY. mpv and
xdotool are installed with apt-get when missing.
"""
import json
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

from benchlib import ensure_display, ensure_tools, make_clip, stop, vindaro_binary, vindaro_env

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
WINDOWS = int(sys.argv[2]) if len(sys.argv) > 2 else 8
PROCESSES = 2            # per player, taken in turns
WINDOW_S = 4.0
SETTLE_AFTER_CHANGE_S = 1.0
START_SETTLE_S = 4.0
TICKS = os.sysconf("SC_CLK_TCK")
QUIET_OTHERS_PCT = 25.0

# Places in the window's client area: the control bar's lower row (48 px
# high) at the bottom, the 96 px button block, then the knob panel. Its knobs
# (28 px) stand 32 px apart from 4 px in, brightness fourth; its 24 px reset
# button sits 200 px in and 21 px down.
KNOB_X = 96 + 4 + 3 * 32 + 14
KNOB_FROM_BOTTOM = 48 - 2 - 14
RESET_X = 96 + 200 + 12
RESET_FROM_BOTTOM = 48 - 21 - 12
DRAG_PX = 20             # knob 27 to 47: brightness 750 to 2209 of 10000
UNTOUCHED_BRIGHTNESS = 750


def thread_cpu_ns(pid):
    """CPU time of each of the process's threads, in nanoseconds, from their
    schedstat: /proc/PID/stat counts in clock ticks (10 ms), too coarse for a
    player that uses a tenth of a core over a few seconds."""
    times = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                times[task] = int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return times


def cpu_between(before, after):
    """Seconds of CPU the threads used from one reading to the next; a thread
    that ended in between takes its last stretch with it (playback keeps its
    threads, so that is rare and small)."""
    return sum(ns - before.get(task, 0) for task, ns in after.items()) / 1e9


def machine_cpu_s():
    """CPU time the whole machine has spent busy (all cores)."""
    with open("/proc/stat") as f:
        values = [int(v) for v in f.readline().split()[1:]]
    idle = values[3] + values[4]
    return (sum(values[:8]) - idle) / TICKS


class Window:
    """One measured stretch: the player's CPU and the rest of the machine's."""

    def __init__(self, adjusted, player_pct, others_pct):
        self.adjusted = adjusted
        self.player_pct = player_pct
        self.others_pct = others_pct


def measure_window(pid, adjusted):
    p0, m0, t0 = thread_cpu_ns(pid), machine_cpu_s(), time.monotonic()
    time.sleep(WINDOW_S)
    p1, m1, t1 = thread_cpu_ns(pid), machine_cpu_s(), time.monotonic()
    wall = t1 - t0
    player = cpu_between(p0, p1)
    return Window(adjusted, 100.0 * player / wall, max(0.0, 100.0 * ((m1 - m0) - player) / wall))


def alternate(pid, windows, set_adjusted):
    """Untouched and adjusted windows in turn, starting and ending untouched.
    None when a change did not reach the player."""
    measured = []
    for i in range(2 * windows + 1):
        adjusted = i % 2 == 1
        if i > 0 and not set_adjusted(adjusted):
            print(f"# the change to {'adjusted' if adjusted else 'untouched'} did not reach the player",
                  file=sys.stderr)
            return None
        time.sleep(SETTLE_AFTER_CHANGE_S)
        measured.append(measure_window(pid, adjusted))
    return measured


# Vindaro ------------------------------------------------------------------

def window_of(pid):
    """The client geometry (x, y, width, height) of the player's main window.
    The place comes from xwininfo: xdotool's own adds
    the frame twice under a reparenting window manager."""
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid),
                            "--name", "Vindaro"], capture_output=True, text=True, timeout=15).stdout.split()
    if not found:
        return None
    info = subprocess.run(["xwininfo", "-id", found[0]], capture_output=True, text=True).stdout
    field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))


def last_brightness(log_path):
    with open(log_path, errors="replace") as f:
        values = re.findall(r"colour (\d+) (\d+) (-?\d+) (\d+)", f.read())
    return int(values[-1][0]) if values else None


def wait_for_brightness(log_path, accept, timeout_s=5.0):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        value = last_brightness(log_path)
        if value is not None and accept(value):
            return True
        time.sleep(0.1)
    return False


def xdotool(args):
    try:
        subprocess.run(["xdotool"] + args, check=False, timeout=10,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        pass


def drag_right(x, y, pixels):
    """A knob turned as a user does it: pressed, dragged right in steps, released."""
    xdotool(["mousemove", str(x), str(y)])
    time.sleep(0.1)   # the press must find the pointer over the knob
    xdotool(["mousedown", "1"])
    time.sleep(0.1)
    for step in range(1, 5):
        xdotool(["mousemove", str(x + pixels * step // 4), str(y)])
        time.sleep(0.05)
    xdotool(["mouseup", "1"])
    xdotool(["mousemove", "0", "0"])


def vindaro_adjuster(pid, log_path):
    geometry = window_of(pid)
    if not geometry:
        return None
    x, y, _, h = geometry

    def set_adjusted(adjusted):
        if adjusted:
            drag_right(x + KNOB_X, y + h - KNOB_FROM_BOTTOM, DRAG_PX)
            return wait_for_brightness(log_path, lambda b: b > UNTOUCHED_BRIGHTNESS + 1000)
        xdotool(["mousemove", str(x + RESET_X), str(y + h - RESET_FROM_BOTTOM), "click", "1"])
        # The pointer leaves the window, so that no hint or hover repaints.
        xdotool(["mousemove", "0", "0"])
        return wait_for_brightness(log_path, lambda b: b == UNTOUCHED_BRIGHTNESS)

    return set_adjusted


def run_vindaro(player, clip, work, folder, windows):
    log_path = os.path.join(folder, "log")
    # Home and cache shared by the runs, as a user's are: GStreamer's plug-in
    # registry is built once.
    env = vindaro_env(work, {"QT_LOGGING_RULES": "vindaro.engine.debug=true"})
    with open(log_path, "w") as log:
        proc = subprocess.Popen([player, clip], env=env, stdout=log, stderr=subprocess.STDOUT)
        try:
            if not wait_for_brightness(log_path, lambda b: b == UNTOUCHED_BRIGHTNESS, timeout_s=20.0):
                print("# vindaro did not start playing untouched", file=sys.stderr)
                return None
            time.sleep(START_SETTLE_S)
            if proc.poll() is not None:
                return None
            set_adjusted = vindaro_adjuster(proc.pid, log_path)
            return alternate(proc.pid, windows, set_adjusted) if set_adjusted else None
        finally:
            stop(proc)


# mpv ----------------------------------------------------------------------

def mpv_command(sock_path, command):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(3.0)
        s.connect(sock_path)
        s.sendall((json.dumps({"command": command}) + "\n").encode())
        reply = b""
        while b"\n" not in reply:
            chunk = s.recv(4096)
            if not chunk:
                break
            reply += chunk
    for line in reply.decode(errors="replace").splitlines():
        message = json.loads(line)
        if "error" in message:
            return message["error"] == "success"
    return False


def run_mpv(clip, folder, windows):
    sock_path = os.path.join(folder, "mpv.sock")
    proc = subprocess.Popen(["mpv", "--no-config", "--vo=x11", "--hwdec=no", "--no-terminal",
                             "--geometry=960x540", f"--input-ipc-server={sock_path}", clip],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(START_SETTLE_S)
        if proc.poll() is not None:
            return None
        return alternate(proc.pid, windows, lambda adjusted: mpv_command(
            sock_path, ["set_property", "brightness", 20 if adjusted else 0]))
    finally:
        stop(proc)


# Figures ------------------------------------------------------------------

def neighbour_costs(windows):
    """Each adjusted window against the mean of the untouched windows on
    either side of it: (ratio less one, difference in % of one core, the most
    CPU the rest of the machine used in any of the three windows)."""
    costs = []
    for i, w in enumerate(windows):
        if w.adjusted and 0 < i < len(windows) - 1:
            base = (windows[i - 1].player_pct + windows[i + 1].player_pct) / 2.0
            if base > 0:
                busiest = max(windows[j].others_pct for j in (i - 1, i, i + 1))
                costs.append((w.player_pct / base - 1.0, w.player_pct - base, busiest))
    return costs


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]


def print_figures(name, windows, adjusted_label):
    untouched = [w.player_pct for w in windows if not w.adjusted]
    adjusted = [w.player_pct for w in windows if w.adjusted]
    for label, values in (("untouched", untouched), (adjusted_label, adjusted)):
        lo, hi = quartiles(values)
        print(f"{name:<8} {label:<16} {statistics.median(values):7.1f} {lo:7.1f} {hi:7.1f} "
              f"{min(values):7.1f} {max(values):7.1f} {len(values):4d}")


def print_cost(name, costs, label="adjustment costs"):
    pct = [100.0 * c[0] for c in costs]
    lo, hi = quartiles(pct)
    print(f"{name:<8} {label} {statistics.median(pct):+6.1f} %  (quartiles {lo:+.1f} .. {hi:+.1f}, "
          f"range {min(pct):+.1f} .. {max(pct):+.1f}, {len(pct)} windows), "
          f"{statistics.median(c[1] for c in costs):+.2f} % of one core")


def main():
    ensure_tools([("mpv", "mpv"), ("xdotool", "xdotool"), ("openbox", "openbox")])
    player = vindaro_binary(BUILD)
    xvfb = ensure_display()
    wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL) if xvfb else None
    work = tempfile.mkdtemp(prefix="vindaro-colour-")
    started = time.monotonic()
    try:
        per_process = (WINDOWS + PROCESSES - 1) // PROCESSES
        length = START_SETTLE_S + (2 * per_process + 1) * (WINDOW_S + SETTLE_AFTER_CHANGE_S) + 20
        clip = make_clip(work, int(length), size="1280x720")
        load_before = os.getloadavg()
        results = {"vindaro": [], "mpv": []}
        for p in range(PROCESSES):
            for name in results:
                folder = os.path.join(work, f"{name}-{p}")
                os.makedirs(folder)
                measured = (run_vindaro(player, clip, work, folder, per_process) if name == "vindaro"
                            else run_mpv(clip, folder, per_process))
                if measured is None:
                    print(f"# {name} process {p} gave no figures", file=sys.stderr)
                else:
                    results[name].append(measured)
        load_after = os.getloadavg()

        print(f"CPU % of one core (CPU time / wall time) of 1280x720 H.264 playback, {WINDOW_S:.0f} s windows "
              f"untouched and adjusted in turns, {PROCESSES} processes per player in turns; "
              f"{os.cpu_count()} cores")
        print(f"{'player':<8} {'picture':<16} {'median':>7} {'q1':>7} {'q3':>7} {'min':>7} {'max':>7} {'n':>4}")
        costs = {}
        labels = {"vindaro": f"knob +{DRAG_PX}", "mpv": "brightness=20"}
        for name, runs in results.items():
            windows = [w for run in runs for w in run]
            if windows:
                costs[name] = [c for run in runs for c in neighbour_costs(run)]
                print_figures(name, windows, labels[name])
        for name, measured in costs.items():
            if measured:
                print_cost(name, measured)
        # A shared machine's other work slows the player's threads (cores and
        # caches taken): the same figure from the windows where the rest of
        # the machine stayed under a quarter of one core.
        for name, measured in costs.items():
            quiet = [c for c in measured if c[2] < QUIET_OTHERS_PCT]
            if quiet:
                print_cost(name, quiet, "in quiet windows")
        # How much one process differs from the next: what a comparison
        # across processes would have mixed into the cost.
        for name, runs in results.items():
            medians = [statistics.median(w.player_pct for w in run if not w.adjusted) for run in runs]
            if medians:
                print(f"{name:<8} untouched median per process: " + ", ".join(f"{m:.1f}" for m in medians))
        others = [w.others_pct for runs in results.values() for run in runs for w in run]
        if others:
            print(f"rest of the machine during the windows: median {statistics.median(others):.0f} % of one core "
                  f"(min {min(others):.0f}, max {max(others):.0f})")
        print("load average 1/5/15 min: before %.2f %.2f %.2f, after %.2f %.2f %.2f" % (load_before + load_after))
        print(f"run took {time.monotonic() - started:.0f} s")
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if wm:
            stop(wm)
        if xvfb:
            stop(xvfb)


if __name__ == "__main__":
    main()
