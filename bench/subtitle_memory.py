#!/usr/bin/env python3
"""Peak memory of the whole `vindaro` binary playing a clip with a subtitle
file beside it, beside mpv on the same files, in one run.

Usage: bench/subtitle_memory.py [BUILD_DIR] [PLAY_SECONDS]   (defaults: build, 8)

Each player shows a 640x360 H.264/AAC clip for PLAY_SECONDS after its first
frame, three ways: with no subtitle file, with a normal SRT file of 300 cues,
and with a 10 MB SRT file of one cue on one line (a broken or hostile file:
Vindaro refuses it). Peak memory is VmHWM, the median of RUNS runs.
mpv plays with --vo=x11 --ao=null (Xvfb has no GL and no sound card here).
Without $DISPLAY a private Xvfb is started. Figures go to stdout.
"""
import os
import shutil
import sys
import tempfile
import time

from benchlib import Watched, ensure_display, ensure_tools, make_clip, peak_mb, report, vindaro_binary, vindaro_env

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
PLAY_SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 8.0
RUNS = 3
VINDARO_MARK = b"first frame shown"
MPV_MARK = b"first video frame after restart shown"
MPV = ["mpv", "--no-config", "--vo=x11", "--ao=null", "--msg-level=all=error,cplayer=v"]


def srt_cue(n, start_ms, end_ms, text):
    def stamp(ms):
        return f"{ms // 3600000:02}:{ms // 60000 % 60:02}:{ms // 1000 % 60:02},{ms % 1000:03}"
    return f"{n}\n{stamp(start_ms)} --> {stamp(end_ms)}\n{text}\n\n"


def clip_with_subtitles(scratch, clip, name, text):
    """A link to `clip` named `name`.mp4 with `text` beside it as `name`.srt; the clip's name."""
    folder = os.path.join(scratch, name)
    os.makedirs(folder)
    linked = os.path.join(folder, name + ".mp4")
    os.symlink(clip, linked)
    if text is not None:
        with open(os.path.join(folder, name + ".srt"), "w", encoding="utf-8") as f:
            f.write(text)
    return linked


def peak_while_playing(command, marker, env=None):
    """Peak MB after PLAY_SECONDS of playing from the first frame; None if the player never showed one."""
    watched = Watched(command, env)
    try:
        if watched.wait_for(marker) is None:
            return None
        time.sleep(PLAY_SECONDS)
        return None if watched.proc.poll() is not None else peak_mb(watched.proc.pid)
    finally:
        watched.stop()


def main():
    vindaro = vindaro_binary(BUILD)
    ensure_tools([("mpv", "mpv")])
    have_mpv = shutil.which("mpv") is not None
    xvfb = ensure_display()
    try:
        with tempfile.TemporaryDirectory() as scratch:
            clip = make_clip(scratch, int(PLAY_SECONDS) + 5)
            normal = "".join(srt_cue(n + 1, n * 1000, n * 1000 + 900, f"字幕の行 {n + 1}、日本語のテキスト")
                             for n in range(300))
            cases = {
                "none": clip_with_subtitles(scratch, clip, "none", None),
                "normal": clip_with_subtitles(scratch, clip, "normal", normal),
                "line10mb": clip_with_subtitles(scratch, clip, "line10mb",
                                                srt_cue(1, 0, 5000, "x" * (10 * 1000 * 1000))),
            }
            for case, name in cases.items():
                report(f"peak_rss_{case}_vindaro",
                       [peak_while_playing([vindaro, name], VINDARO_MARK, vindaro_env(scratch)) for _ in range(RUNS)],
                       unit="mb")
                if have_mpv:
                    report(f"peak_rss_{case}_mpv",
                           [peak_while_playing(MPV + [name], MPV_MARK) for _ in range(RUNS)], unit="mb")
    finally:
        if xvfb:
            xvfb.terminate()


if __name__ == "__main__":
    main()
