"""Pieces the benchmark scripts share: peers installed on demand, a display,
and the test clip."""
import os
import shutil
import subprocess
import sys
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


def make_clip(folder, seconds, size="640x360"):
    """An H.264/AAC test clip of the given length and picture size (WIDTHxHEIGHT)."""
    clip = os.path.join(folder, f"bench_{size}_{seconds}s.mp4")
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
