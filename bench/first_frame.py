#!/usr/bin/env python3
"""Process start to first frame of Vindaro, with and without gathering the
stream information, beside mpv, in one run.

Usage: bench/first_frame.py [BUILD_DIR]   (default: build)

Makes a 10 s 640x360 H.264/AAC clip, then starts each player on it RUNS times
(the three kinds taking turns) and measures from the start of the process to
the first picture shown:
  - Vindaro: the engine's "first frame shown" line (QT_LOGGING_RULES
    vindaro.engine.info), with the stream information gathered as usual, and
    with VINDARO_NO_STREAM_INFO=1, which leaves it out.
  - mpv: its "first video frame after restart shown" line.
Each Vindaro start has a runtime folder, settings file and home of its own, so
no start hands its name to another. mpv is installed with apt-get when
missing; without $DISPLAY a private Xvfb is started. Results go to stdout as
"name value" lines (milliseconds, median and spread).
"""
import os
import sys
import tempfile

from benchlib import ensure_display, ensure_tools, make_clip, report, time_to_line, vindaro_binary, vindaro_env

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
RUNS = 9


def main():
    vindaro = vindaro_binary(BUILD)
    ensure_tools([("mpv", "mpv")])
    xvfb = ensure_display()
    try:
        with tempfile.TemporaryDirectory() as scratch:
            clip = make_clip(scratch, 10)
            results = {"vindaro_with_stream_info": [], "vindaro_without_stream_info": [], "mpv": []}
            # One warm-up of each, so the file and the libraries sit in the page cache.
            time_to_line([vindaro, clip], b"first frame shown", vindaro_env(scratch))
            time_to_line(["mpv", "--no-config", "--vo=x11", "--ao=null", "--msg-level=all=error,cplayer=v", clip],
                         b"first video frame after restart shown")
            for _ in range(RUNS):
                results["vindaro_with_stream_info"].append(
                    time_to_line([vindaro, clip], b"first frame shown", vindaro_env(scratch)))
                results["vindaro_without_stream_info"].append(
                    time_to_line([vindaro, clip], b"first frame shown", vindaro_env(scratch, {"VINDARO_NO_STREAM_INFO": "1"})))
                results["mpv"].append(time_to_line(
                    ["mpv", "--no-config", "--vo=x11", "--ao=null", "--msg-level=all=error,cplayer=v", clip],
                    b"first video frame after restart shown"))
            medians = {name: report(name, values) for name, values in results.items()}
            with_info, without = medians["vindaro_with_stream_info"], medians["vindaro_without_stream_info"]
            if with_info is not None and without is not None:
                print(f"stream_info_cost_ms {with_info - without:.1f} (bound 50)")
    finally:
        if xvfb:
            xvfb.terminate()


if __name__ == "__main__":
    main()
