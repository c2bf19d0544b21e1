#!/usr/bin/env python3
"""Hand-off under load: 50 senders of 20 names each, started together at a
running player. Beside it, the same load on mpv's IPC socket ("loadfile ...
append"), the nearest thing a peer player offers.

Usage: bench/handoff_load.py [BUILD_DIR] [SENDERS] [NAMES]   (default: build 50 20)

Figures for Vindaro (goals in brackets):
  arrived      names queued by the player          [all]
  in order     senders whose names arrived in order [all]
  failed       senders that exited non-zero         [0]
  processes    player processes started by the player for the names [0]
  seconds      from the first start to the last sender's end
The player runs on the offscreen platform with folders of its own.
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

from benchlib import ensure_tools, stop

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
SENDERS = int(sys.argv[2]) if len(sys.argv) > 2 else 50
NAMES = int(sys.argv[3]) if len(sys.argv) > 3 else 20
BINARY = os.path.join(BUILD, "src", "app", "vindaro")



def name_of(folder, sender, index):
    return os.path.join(folder, f"s{sender:03d}-n{index:03d}.mp4")


def make_names(folder):
    for s in range(SENDERS):
        for i in range(NAMES):
            open(name_of(folder, s, i), "wb").close()


def player_environment(work):
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ)
    env.update({
        "XDG_RUNTIME_DIR": runtime,
        "HOME": work,
        "XDG_CONFIG_HOME": os.path.join(work, "config"),
        "XDG_DATA_HOME": os.path.join(work, "data"),
        "VINDARO_SETTINGS_FILE": os.path.join(work, "vindaro.ini"),
        "VINDARO_NO_ERROR_DIALOG": "1",
        "QT_QPA_PLATFORM": "offscreen",
        "QT_LOGGING_RULES": "vindaro.*=false\nvindaro.open.info=true\nvindaro.handoff.warning=true",
        "QT_MESSAGE_PATTERN": "%{category}: %{message}",
    })
    return env


def wait_for(path_or_predicate, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if path_or_predicate():
            return True
        time.sleep(0.05)
    return False


def run_vindaro(work, names_folder):
    env = player_environment(work)
    log_path = os.path.join(work, "player.log")
    with open(log_path, "wb") as log:
        player = subprocess.Popen([BINARY], env=env, stdout=log, stderr=subprocess.STDOUT, cwd=work)
    try:
        socket_ready = lambda: any(n.startswith("TVindaro1Form-") and not n.endswith(".lock")
                                   and not n.endswith(".windows")
                                   for n in os.listdir(env["XDG_RUNTIME_DIR"]))
        if not wait_for(socket_ready, 30):
            sys.exit("the player did not start listening")
        time.sleep(1.0)   # let the window settle

        started = time.time()
        senders = [subprocess.Popen([BINARY] + [name_of(names_folder, s, i) for i in range(NAMES)],
                                    env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=work)
                   for s in range(SENDERS)]
        failed = 0
        complaints = []
        for sender in senders:
            _, err = sender.communicate(timeout=120)
            if sender.returncode != 0:
                failed += 1
                complaints.append(err.decode(errors="replace").strip())
        elapsed = time.time() - started
        time.sleep(1.0)   # the last log lines
    finally:
        stop(player)

    with open(log_path, "rb") as f:
        log = f.read().decode(errors="replace")
    queued = re.findall(r'queued: hand-off "[^"]*/s(\d+)-n(\d+)\.mp4"', log)
    by_sender = {}
    for s, i in queued:
        by_sender.setdefault(int(s), []).append(int(i))
    in_order = sum(1 for s in range(SENDERS) if by_sender.get(s) == list(range(NAMES)))
    processes = log.count("handing to a new process")
    return {
        "arrived": len(queued),
        "in order": in_order,
        "failed": failed,
        "processes": processes,
        "seconds": elapsed,
        "complaints": complaints[:3],
    }


def run_mpv(work, names_folder):
    """The same load on mpv's IPC socket: each sender one connection that
    appends its names to the playlist; arrivals read back from the playlist."""
    if not shutil.which("mpv"):
        return None
    sock_path = os.path.join(work, "mpv.sock")
    mpv = subprocess.Popen(["mpv", "--no-config", "--idle=yes", "--vo=null", "--ao=null",
                            "--no-terminal", f"--input-ipc-server={sock_path}"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not wait_for(lambda: os.path.exists(sock_path), 20):
            return None
        failures = []

        def send(s):
            try:
                with socket.socket(socket.AF_UNIX) as c:
                    c.settimeout(20)
                    c.connect(sock_path)
                    reader = c.makefile("rb")
                    for i in range(NAMES):
                        name = name_of(names_folder, s, i).replace("\\", "\\\\").replace('"', '\\"')
                        c.sendall(f'{{"command": ["loadfile", "{name}", "append"], "request_id": {i}}}\n'.encode())
                        while b'"request_id"' not in reader.readline():
                            pass
            except OSError as e:
                failures.append(str(e))

        started = time.time()
        threads = [threading.Thread(target=send, args=(s,)) for s in range(SENDERS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        elapsed = time.time() - started
        with socket.socket(socket.AF_UNIX) as c:
            c.settimeout(20)
            c.connect(sock_path)
            c.sendall(b'{"command": ["get_property", "playlist"], "request_id": 999}\n')
            data = b""
            while b'"request_id":999' not in data.replace(b" ", b""):
                chunk = c.recv(1 << 20)
                if not chunk:
                    break
                data += chunk
        entries = re.findall(rb's(\d+)-n(\d+)\.mp4', data)
        by_sender = {}
        for s, i in entries:
            by_sender.setdefault(int(s), []).append(int(i))
        in_order = sum(1 for s in range(SENDERS) if by_sender.get(s) == list(range(NAMES)))
        return {"arrived": len(entries), "in order": in_order, "failed": len(failures),
                "processes": 0, "seconds": elapsed, "complaints": failures[:3]}
    finally:
        stop(mpv)


def main():
    if not os.access(BINARY, os.X_OK):
        sys.exit(f"no player at {BINARY}: run ./scripts/build.sh first")
    ensure_tools([("mpv", "mpv")])
    with tempfile.TemporaryDirectory(prefix="vindaro-handoff-") as work:
        names_folder = os.path.join(work, "names")
        os.makedirs(names_folder)
        make_names(names_folder)
        total = SENDERS * NAMES
        print(f"hand-off load: {SENDERS} senders x {NAMES} names started together; {os.cpu_count()} cores")
        vindaro_work, mpv_work = os.path.join(work, "v"), os.path.join(work, "m")
        os.makedirs(vindaro_work)
        os.makedirs(mpv_work)
        rows = [("vindaro", run_vindaro(vindaro_work, names_folder)),
                ("mpv ipc (peer)", run_mpv(mpv_work, names_folder))]
        print(f"{'player':16} {'arrived':>12} {'in order':>10} {'failed':>7} {'processes':>10} {'seconds':>8}")
        for name, r in rows:
            if r is None:
                print(f"{name:16} (not available)")
                continue
            print(f"{name:16} {r['arrived']:>6} of {total:<4} {r['in order']:>4} of {SENDERS:<3} "
                  f"{r['failed']:>7} {r['processes']:>10} {r['seconds']:>8.2f}")
            for line in r["complaints"]:
                print(f"    {name} sender said: {line}")


if __name__ == "__main__":
    main()
