"""Pieces the benchmark scripts share: peers installed on demand, a display,
and the test clip."""
import ctypes
import ctypes.util
import json
import os
import select
import shutil
import socket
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


def ensure_display(screen="1920x1080x24"):
    """Starts a private Xvfb when there is no $DISPLAY; returns its process (or None)."""
    if os.environ.get("DISPLAY"):
        return None
    for n in range(90, 121):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", screen, "-nolisten", "tcp"],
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


def make_clip(folder, seconds, size="640x360", name=None, rate=30, codec="libx264",
              source="testsrc", video_filter=None, reuse=False):
    """A test clip with a 440 Hz AAC sound: `source` (an ffmpeg lavfi picture
    source) of the given length, picture size (WIDTHxHEIGHT) and frame rate,
    encoded with `codec` (libx264 or libx265, "veryfast", a key frame each
    second). With `reuse`, a clip already made under that name is kept."""
    clip = os.path.join(folder, name or f"bench_{size}_{seconds}s.mp4")
    if reuse and os.path.exists(clip):
        return clip
    picture = f"{source}=size={size}:rate={rate}:duration={seconds}"
    filters = ["-vf", video_filter] if video_filter else []
    tag = ["-tag:v", "hvc1"] if codec == "libx265" else []
    quiet = ["-x265-params", "log-level=error"] if codec == "libx265" else []
    partial = clip + ".part.mp4"
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                    "-f", "lavfi", "-i", picture,
                    "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=48000:duration={seconds}"]
                   + filters + ["-c:v", codec, "-preset", "veryfast", "-pix_fmt", "yuv420p",
                                "-g", str(rate)] + tag + quiet + ["-c:a", "aac", "-shortest", partial],
                   check=True)
    os.replace(partial, clip)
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

    def collect(self, seconds):
        """Reads the process's output for `seconds` (so that a chatty process
        never blocks on a full pipe); False when it ended meanwhile."""
        self.wait_for(b"\0never\0", seconds)
        return self.proc.poll() is None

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


def load_average():
    """The machine's load average (1, 5 and 15 minutes) as printed beside figures."""
    one, five, fifteen = os.getloadavg()
    return f"load {one:.2f} {five:.2f} {fifteen:.2f}"


def private_display(width=1920, height=1080):
    """Starts an Xvfb of our own (no window manager: windows stand where they
    ask to) and points $DISPLAY at it; returns its process."""
    os.environ.pop("DISPLAY", None)
    return ensure_display(f"{width}x{height}x24")


def cpu_seconds(pid):
    """User + system CPU time of a process (all its threads) so far."""
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_mb(pid):
    """The process's peak resident memory (VmHWM) in MB."""
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) / 1024.0
    return None


def mpv_request(sock_path, command, timeout_s=3.0):
    """Sends one command to mpv's IPC socket; returns its reply's "data", or
    None when mpv answered with an error or not at all."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(timeout_s)
        s.connect(sock_path)
        s.sendall((json.dumps({"command": command}) + "\n").encode())
        reply = b""
        while True:
            for line in reply.split(b"\n")[:-1]:
                message = json.loads(line)
                if "error" in message:
                    return message.get("data") if message["error"] == "success" else None
            chunk = s.recv(65536)
            if not chunk:
                return None
            reply += chunk


class ScreenProbe:
    """Reads pixels of the X screen (root window, windows included) through
    Xlib, so a bench sees what a user sees rather than what a player logs."""

    class _XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                    ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                    ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                    ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                    ("bits_per_pixel", ctypes.c_int)]

    def __init__(self):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(self._XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("cannot open the X display")
        self.root = self.x11.XDefaultRootWindow(self.display)

    def close(self):
        self.x11.XCloseDisplay(self.display)

    def row(self, x, y, width, height=1):
        """The (r, g, b) pixels of a rectangle, row by row (a 24/32-bit TrueColor screen)."""
        z_pixmap, all_planes = 2, 0xFFFFFFFF
        image = self.x11.XGetImage(self.display, self.root, x, y, width, height, all_planes, z_pixmap)
        if not image:
            return []
        img = image.contents
        step = img.bits_per_pixel // 8
        data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        pixels = []
        for j in range(img.height):
            line = data[j * img.bytes_per_line:]
            pixels += [(line[i * step + 2], line[i * step + 1], line[i * step]) for i in range(img.width)]
        # XDestroyImage is a macro; for an image from XGetImage it frees these two.
        self.x11.XFree(img.data)
        self.x11.XFree(image)
        return pixels

    def pixel(self, x, y):
        got = self.row(x, y, 1)
        return got[0] if got else None

    def shows(self, points, tolerance=60):
        """Whether every (x, y, (r, g, b)) of `points` shows its colour within `tolerance`."""
        for x, y, colour in points:
            got = self.pixel(x, y)
            if got is None or any(abs(a - b) > tolerance for a, b in zip(got, colour)):
                return False
        return True

    def wait_for(self, points, deadline, alive=lambda: True):
        """Monotonic time at which all `points` first show their colours; None at the deadline."""
        while time.monotonic() < deadline:
            if self.shows(points):
                return time.monotonic()
            if not alive():
                return None
            time.sleep(0.001)
        return None
