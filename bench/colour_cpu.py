#!/usr/bin/env python3
"""CPU cost of a colour adjustment while playing 720p, through the whole
player, beside mpv with and without the same kind of adjustment, in one run.

Usage: bench/colour_cpu.py [BUILD_DIR] [SECONDS]   (defaults: build, 20)

Makes a 1280x720 H.264/AAC clip and plays it in each configuration, taking
turns for ROUNDS rounds, measuring the process's CPU (user + system, percent
of one core) over SECONDS after a settling time:
  - vindaro untouched: the colour knobs at their defaults;
  - vindaro brightness: the brightness knob turned up with a real mouse drag
    (xdotool) once the clip plays, as a user would; the engine's "colour"
    line confirms the new value reached the picture;
  - mpv --vo=x11 without and with --brightness=20.
A private Xvfb with openbox is started when there is no $DISPLAY (the drag
needs the window where the window manager put it). mpv and xdotool are
installed with apt-get when missing. Each vindaro run has its own settings
file and runtime folder, so no run hands its name to another.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from benchlib import ensure_display, ensure_tools, make_clip, stop

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
SETTLE_S = 4.0
ROUNDS = 3
TICKS = os.sysconf("SC_CLK_TCK")

# Where the brightness knob sits in the window: the control bar's lower row
# (48 px high) at the bottom, the 96 px button block, then the knobs 32 px
# apart starting 4 px in; brightness is the fourth; knobs are 28 px wide.
KNOB_X = 96 + 4 + 3 * 32 + 14
KNOB_FROM_BOTTOM = 48 - 2 - 14


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def window_geometry(pid):
    """(x, y, width, height) of the player's main window, found by its process.
    The place comes from xwininfo: xdotool's own adds the frame twice under a
    reparenting window manager."""
    out = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid),
                          "--name", "Vindaro"], capture_output=True, text=True, timeout=15).stdout.split()
    if not out:
        return None
    info = subprocess.run(["xwininfo", "-id", out[0]], capture_output=True, text=True).stdout
    field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
    return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
            field("Width"), field("Height"))


def drag_brightness_up(pid):
    geo = window_geometry(pid)
    if not geo:
        return False
    x, y, _, h = geo
    kx, ky = x + KNOB_X, y + h - KNOB_FROM_BOTTOM
    subprocess.run(["xdotool", "mousemove", str(kx), str(ky), "mousedown", "1"], check=False)
    for step in range(1, 9):
        subprocess.run(["xdotool", "mousemove", str(kx + 5 * step), str(ky)], check=False)
        time.sleep(0.03)
    subprocess.run(["xdotool", "mouseup", "1"], check=False)
    return True


def measure(command, env=None, adjust=None, log_path=None):
    log = open(log_path, "w") if log_path else subprocess.DEVNULL
    proc = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        time.sleep(SETTLE_S)
        if proc.poll() is not None:
            return None
        if adjust:
            adjust(proc.pid)
            time.sleep(1.0)
        before = cpu_seconds(proc.pid)
        t0 = time.monotonic()
        time.sleep(SECONDS)
        used = cpu_seconds(proc.pid) - before
        return 100.0 * used / (time.monotonic() - t0)
    finally:
        stop(proc)
        if log_path:
            log.close()


def vindaro_env(folder):
    runtime = os.path.join(folder, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ)
    env.update({"VINDARO_SETTINGS_FILE": os.path.join(folder, "vindaro.ini"),
                "XDG_CONFIG_HOME": os.path.join(folder, "config"),
                "XDG_DATA_HOME": os.path.join(folder, "data"),
                "XDG_RUNTIME_DIR": runtime,
                "QT_LOGGING_RULES": "vindaro.engine.debug=true"})
    return env


def brightness_reached(log_path):
    """The last colour line the engine logged, if its brightness is off the default."""
    with open(log_path, errors="replace") as f:
        values = re.findall(r"colour (\d+) (\d+) (-?\d+) (\d+)", f.read())
    return bool(values) and int(values[-1][0]) != 750, (values[-1] if values else None)


def main():
    ensure_tools([("mpv", "mpv"), ("xdotool", "xdotool"), ("openbox", "openbox")])
    player = os.path.join(BUILD, "src", "app", "vindaro")
    if not os.access(player, os.X_OK):
        sys.exit(f"no player at {player} (build it first)")
    xvfb = ensure_display()
    wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL) if xvfb else None
    work = tempfile.mkdtemp(prefix="vindaro-colour-")
    try:
        clip = make_clip(work, int(SECONDS + SETTLE_S + 15), size="1280x720")
        results = {name: [] for name in ("vindaro untouched", "vindaro brightness",
                                         "mpv untouched", "mpv --brightness=20")}
        for r in range(ROUNDS):
            for name in results:
                run_dir = os.path.join(work, f"{r}-{name.replace(' ', '_')}")
                os.makedirs(run_dir)
                log = os.path.join(run_dir, "log")
                if name.startswith("vindaro"):
                    adjust = drag_brightness_up if name.endswith("brightness") else None
                    value = measure([player, clip], env=vindaro_env(run_dir), adjust=adjust, log_path=log)
                    reached, last = brightness_reached(log)
                    if adjust and not reached:
                        print(f"# round {r}: the drag did not change the brightness (last {last})",
                              file=sys.stderr)
                        value = None
                else:
                    extra = ["--brightness=20"] if "brightness" in name else []
                    value = measure(["mpv", "--no-config", "--vo=x11", "--hwdec=no", "--no-terminal",
                                     "--geometry=960x540"] + extra + [clip], log_path=log)
                if value is not None:
                    results[name].append(value)
        print(f"CPU % of one core, {SECONDS:.0f} s of 1280x720 H.264 after {SETTLE_S:.0f} s settling, "
              f"median of {ROUNDS} rounds; {os.cpu_count()} cores")
        print(f"{'player':<22} {'median':>8} {'min':>8} {'max':>8}")
        for name, values in results.items():
            if values:
                print(f"{name:<22} {statistics.median(values):8.1f} {min(values):8.1f} {max(values):8.1f}")
            else:
                print(f"{name:<22} {'n/a':>8}")
        base, adj = results["vindaro untouched"], results["vindaro brightness"]
        if base and adj:
            print(f"vindaro brightness costs {100.0 * (statistics.median(adj) / statistics.median(base) - 1):+.1f} % "
                  f"over untouched")
        mbase, madj = results["mpv untouched"], results["mpv --brightness=20"]
        if mbase and madj:
            print(f"mpv --brightness=20 costs {100.0 * (statistics.median(madj) / statistics.median(mbase) - 1):+.1f} % "
                  f"over untouched")
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if wm:
            stop(wm)
        if xvfb:
            stop(xvfb)


if __name__ == "__main__":
    main()
