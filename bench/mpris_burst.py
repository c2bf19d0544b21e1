#!/usr/bin/env python3
"""A burst of volume changes over the session bus (MPRIS), beside mpv's MPRIS
player (mpv-mpris): every call answered?, the slowest answer, how long after
the burst the player answers at once again, settings-file saves during the
burst, and memory before and after.

    python3 bench/mpris_burst.py [build] [seconds=30] [calls_per_second=1000]

Runs on a private session bus and a private display of its own."""
import glob
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402


def mpris_scripts():
    return glob.glob("/usr/lib/mpv-mpris/mpris.so") + glob.glob("/etc/mpv/scripts/mpris.so")


def rss_mb(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return float("nan")


def has_owner(name):
    out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                          "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
                         capture_output=True, text=True)
    return "boolean true" in out.stdout


def wait_for_name(name, process, timeout_s=30):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline and process.poll() is None:
        if has_owner(name):
            return True
        time.sleep(0.1)
    return False


def burst(client, name, seconds, rate):
    out = subprocess.run([client, name, str(rate), str(seconds)], capture_output=True, text=True)
    figures = {}
    for line in out.stdout.splitlines():
        key, value = line.split()
        figures[key] = int(value)
    return figures


def run_player(label, command, env, name, client, seconds, rate, log=None):
    watched = benchlib.Watched(command, env)
    try:
        if not wait_for_name(name, watched.proc):
            print(f"{label}: never offered {name} on the bus")
            return
        time.sleep(1.0)   # playing
        before = rss_mb(watched.proc.pid)
        saves_before = watched.buffer.count(b"saved:") if log else 0
        figures = burst(client, name, seconds, rate)
        after = rss_mb(watched.proc.pid)
        saves = ""
        if log:
            watched.wait_for(b"\xff\xff", 0.6)   # reads what the player logged meanwhile
            saves = f" ini_saves {watched.buffer.count(b'saved:') - saves_before}"
        print(f"{label}: sent {figures.get('sent')} answered {figures.get('answered')} "
              f"errors {figures.get('errors')} slowest_ms {figures.get('slowest_ms')} "
              f"recovery_ms {figures.get('recovery_ms')} rss_mb {before:.0f} -> {after:.0f}{saves}")
    finally:
        watched.stop()


def main():
    if not os.environ.get("VINDARO_BENCH_BUS"):
        os.environ["VINDARO_BENCH_BUS"] = "1"
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv)
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    rate = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    benchlib.ensure_tools([("mpv", "mpv"), ("dbus-send", "dbus")])
    if not mpris_scripts():
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", "mpv-mpris"],
                       check=False, stdout=subprocess.DEVNULL)
    vindaro = benchlib.vindaro_binary(build)
    client = os.path.join(build, "bench", "vindaro_mpris_burst")
    if not os.access(client, os.X_OK):
        sys.exit(f"no {client}; build the target vindaro_mpris_burst first")
    xvfb = benchlib.ensure_display()
    scratch = tempfile.mkdtemp(prefix="mpris-burst-")
    try:
        clip = benchlib.make_clip(scratch, 120)
        print(f"burst: {rate} volume changes a second for {seconds} s")
        env = benchlib.vindaro_env(scratch, {
            "QT_LOGGING_RULES": "vindaro.engine.info=true;vindaro.settings.info=true"})
        run_player("vindaro", [vindaro, clip], env, "org.mpris.MediaPlayer2.vindaro", client, seconds, rate,
                   log=True)
        scripts = mpris_scripts()
        if not scripts:
            print("mpv: mpv-mpris is not installed")
            return
        run_player("mpv", ["mpv", "--no-config", f"--script={scripts[0]}", "--ao=null", "--loop=inf",
                           "--really-quiet", "--geometry=588x491", clip],
                   dict(os.environ), "org.mpris.MediaPlayer2.mpv", client, seconds, rate)
    finally:
        subprocess.run(["rm", "-rf", scratch])
        if xvfb:
            benchlib.stop(xvfb)


if __name__ == "__main__":
    main()
