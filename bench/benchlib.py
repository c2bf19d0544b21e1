"""Pieces the benchmark scripts share: peers installed on demand, a display,
and the test clip."""
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def ensure_tools(tools_and_packages):
    """Installs the Debian package of every (tool, package) pair whose tool is missing."""
    missing = [pkg for tool, pkg in tools_and_packages if not shutil.which(tool)]
    if missing:
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        subprocess.run(sudo + ["apt-get", "install", "-y", "--no-install-recommends"] + missing,
                       check=False, stdout=subprocess.DEVNULL)


def ensure_display():
    """Starts a private Xvfb when there is no $DISPLAY; returns its process (or None)."""
    if os.environ.get("DISPLAY"):
        return None
    for n in range(90, 121):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(50):
                if os.path.exists(f"/tmp/.X11-unix/X{n}"):
                    break
                time.sleep(0.1)
            os.environ["DISPLAY"] = f":{n}"
            return xvfb
    sys.exit("no free display number for Xvfb")


def vindaro_binary(build):
    """The built player in `build`; ends the bench when there is none."""
    vindaro = os.path.join(build, "src", "app", "vindaro")
    if not os.access(vindaro, os.X_OK):
        sys.exit(f"no player at {vindaro}; build first")
    return vindaro


def make_clip(folder, seconds, size="640x360", name=None):
    """An H.264/AAC test clip of the given length and picture size (WIDTHxHEIGHT)."""
    clip = os.path.join(folder, name or f"bench_{size}_{seconds}s.mp4")
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                    "-f", "lavfi", "-i", f"testsrc=size={size}:rate=30:duration={seconds}",
                    "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=48000:duration={seconds}",
                    "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "30",
                    "-c:a", "aac", "-shortest", clip], check=True)
    return clip


def stop(process, seconds=10):
    """Ends a process: asks first, kills when it has not gone after `seconds`."""
    process.terminate()
    try:
        process.wait(seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def vindaro_env(scratch, extra=None):
    """An environment in which a Vindaro process has its own runtime folder,
    settings file and configuration folders (home and cache are shared), with
    the engine's progress lines on stderr."""
    env = dict(os.environ)
    home = tempfile.mkdtemp(dir=scratch)
    # One home for every start, as a user has: GStreamer's plug-in registry
    # records plug-ins that look for their effects under $HOME (LV2, LADSPA,
    # frei0r); a new home makes it scan those again and rewrite the registry
    # (0.2 to 1.5 s) at each start.
    shared_home = os.path.join(scratch, "shared-home")
    os.makedirs(shared_home, exist_ok=True)
    runtime = tempfile.mkdtemp(dir=scratch)
    os.chmod(runtime, 0o700)
    env.update({
        "QT_LOGGING_RULES": "vindaro.engine.info=true",
        "VINDARO_SETTINGS_FILE": os.path.join(home, "vindaro.ini"),
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_RUNTIME_DIR": runtime,
        "HOME": shared_home,
        # One cache for every start, as a user's home has: a fresh one would
        # make GStreamer rebuild its plug-in registry (over a second) each time.
        "XDG_CACHE_HOME": os.path.join(scratch, "shared-cache"),
        "VINDARO_NO_ERROR_DIALOG": "1",
    })
    env.update(extra or {})
    return env


class Watched:
    """A process whose merged output is read for marker lines."""

    def __init__(self, command, env=None):
        self.start = time.monotonic()
        self.proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        self.buffer = b""
        self.consumed = 0

    def wait_for(self, marker, timeout_s=20):
        """Monotonic time at which the next unseen `marker` arrived; None if it never did."""
        deadline = time.monotonic() + timeout_s
        while True:
            found = self.buffer.find(marker, self.consumed)
            if found >= 0:
                self.consumed = found + len(marker)
                return time.monotonic()
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.proc.stdout], [], [], min(left, 0.5))
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    return None
                self.buffer += chunk
            elif self.proc.poll() is not None:
                return None

    def stop(self):
        stop(self.proc, 5)


def time_to_line(command, marker, env=None, timeout_s=20):
    """Milliseconds from starting `command` to its first output line holding `marker`; None if never."""
    watched = Watched(command, env)
    try:
        at = watched.wait_for(marker, timeout_s)
        return None if at is None else (at - watched.start) * 1000.0
    finally:
        watched.stop()


def report(name, values, unit="ms"):
    """Prints "name_unit median .. min .. max .. runs n/m"; returns the median or None."""
    got = [v for v in values if v is not None]
    if not got:
        print(f"{name} failed")
        return None
    median = statistics.median(got)
    print(f"{name}_{unit} median {median:.1f} min {min(got):.1f} max {max(got):.1f} runs {len(got)}/{len(values)}")
    return median
