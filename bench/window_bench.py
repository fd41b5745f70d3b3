#!/usr/bin/env python3
"""The window's cost under Xvfb (no graphics card), measured side by side for
one or two builds of zorvex.exe:

  start      exec to the first picture sent to the X server (median of runs),
             through a preloaded library that notes the first XShmPutImage
  run        a 20 s run at the default size (Xvfb 1920x1080: 1280x960) and at
             960x720 (--scale 3): peak RSS (VmHWM), the most threads seen,
             files the run created under its (fresh) home folder, and the CPU
             share of one core of zorvex.exe and of Xvfb while the picture and
             the scroller are on the screen
  headless   wall time of a 1,000-frame headless run (median and best of 21)

  bench/window_bench.py [--old OLD_BUILD_DIR] [--seconds S] [--runs N] [--repeats N] [BUILD_DIR]

The builds take turns run by run. The CPU figures come from the scheduler's
account of each process (/proc/PID/task/*/schedstat).

Run by hand; nothing here is a test.
"""
import argparse
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SCREEN = (1920, 1080)
SETTLE_S = 4.0  # the picture is revealed about 2.5 s after the start


def cpu_ns(pid):
    """CPU time of all the process's threads, in nanoseconds (the scheduler's
    own account, finer than the clock ticks of /proc/PID/stat)."""
    total = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # a thread that just ended
    return total


def status(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


class Xvfb:
    def __init__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([r], [], [], 20)
            if not ready:
                sys.exit("window_bench: Xvfb did not start")
            number += os.read(r, 16)
        os.close(r)
        self.display = ":" + number.decode().strip()

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def env_for(display, home, extra=None):
    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "XDG_CACHE_HOME", "XDG_CONFIG_HOME")}
    env.update(DISPLAY=display, HOME=home)
    env.update(extra or {})
    return env


def first_frame_ms(build, display, preload, tmp, runs):
    times = []
    for i in range(runs):
        home = tempfile.mkdtemp(dir=tmp)
        note = os.path.join(home, "first-frame")
        env = env_for(display, home, {"LD_PRELOAD": preload, "ZORVEX_BENCH_FIRST_FRAME": note})
        t0 = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
        p = subprocess.Popen(["./zorvex.exe"], cwd=build, env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while not os.path.exists(note) and time.monotonic() < deadline and p.poll() is None:
            time.sleep(0.005)
        p.send_signal(signal.SIGTERM)
        p.wait()
        time.sleep(0.05)
        if os.path.exists(note):
            with open(note) as f:
                text = f.read().strip()
            if text:
                times.append((int(text) - t0) / 1e6)
    return times


def files_under(folder):
    found = []
    for root, _, names in os.walk(folder):
        for n in names:
            found.append(os.path.relpath(os.path.join(root, n), folder))
    return found


def window_run(build, display, xvfb_pid, tmp, seconds, args):
    home = tempfile.mkdtemp(dir=tmp)
    err = open(os.path.join(tmp, "stderr"), "wb")
    p = subprocess.Popen(["./zorvex.exe", "--stats"] + args, cwd=build, env=env_for(display, home),
                         stdout=subprocess.DEVNULL, stderr=err)
    threads = 0
    start = time.monotonic()

    def sample_until(t):
        nonlocal threads
        while time.monotonic() < t:
            if p.poll() is not None:
                sys.exit("window_bench: zorvex.exe ended early in %s" % build)
            threads = max(threads, status(p.pid, "Threads"))
            time.sleep(0.25)

    sample_until(start + SETTLE_S)
    c0, x0, t0 = cpu_ns(p.pid), cpu_ns(xvfb_pid), time.monotonic()
    sample_until(start + seconds)
    c1, x1, t1 = cpu_ns(p.pid), cpu_ns(xvfb_pid), time.monotonic()
    rss = status(p.pid, "VmHWM")
    size = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^zorvex$", "getwindowgeometry"],
                          env=env_for(display, home), capture_output=True, text=True).stdout
    geometry = next((l.split()[1] for l in size.splitlines() if "Geometry" in l), "?")
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^zorvex$", "key", "space"],
                   env=env_for(display, home), capture_output=True)
    try:
        p.wait(30)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
    err.close()
    wall = t1 - t0
    return {
        "geometry": geometry,
        "cpu": 100.0 * (c1 - c0) / 1e9 / wall,
        "xvfb": 100.0 * (x1 - x0) / 1e9 / wall,
        "rss_mib": rss / 1024.0,
        "threads": threads,
        "home_files": files_under(home),
    }


def headless_ms(build, runs):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        subprocess.run(["./zorvex.exe", "--headless", "--max-frames", "1000"], cwd=build,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append((time.perf_counter() - t0) * 1000)
    return times


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default="build")
    ap.add_argument("--old", help="a build of the code path to compare with")
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--runs", type=int, default=15, help="start-up runs of each build")
    ap.add_argument("--repeats", type=int, default=3, help="window runs of each build and size")
    a = ap.parse_args()
    for tool in ("Xvfb", "xdotool", "cc"):
        if not shutil.which(tool):
            sys.exit("window_bench: %s is missing" % tool)
    builds = [("old", os.path.abspath(a.old))] if a.old else []
    builds.append(("new", os.path.abspath(a.build)))
    tmp = tempfile.mkdtemp(prefix="zorvex-window-bench-")
    preload = os.path.join(tmp, "first_frame.so")
    here = os.path.dirname(os.path.abspath(__file__))
    subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", preload, os.path.join(here, "window_first_frame.c"), "-ldl"],
                   check=True)
    x = Xvfb()
    try:
        print("window benchmark: Xvfb %dx%d, %d cores, load %s, %g s runs" %
              (SCREEN[0], SCREEN[1], os.cpu_count(), open("/proc/loadavg").read().split()[0], a.seconds))
        # The builds take turns, so that the load of the machine falls on both.
        ff = {label: [] for label, _ in builds}
        for _ in range(a.runs):
            for label, build in builds:
                ff[label] += first_frame_ms(build, x.display, preload, tmp, 1)
        for label, _ in builds:
            t = ff[label]
            if t:
                print("  %-4s start to first frame: median %.1f ms, best %.1f ms, worst %.1f ms (%d runs)" %
                      (label, statistics.median(t), min(t), max(t), len(t)))
            else:
                print("  %-4s start to first frame: no frame seen" % label)
        variants = [("default size", [], False), ("960x720", ["--scale", "3"], False),
                    ("default, --look vga", ["--look", "vga"], True)]
        for name, args, new_only in variants:
            results = {label: [] for label, _ in builds}
            for _ in range(a.repeats):
                for label, build in builds:
                    if new_only and label != "new":
                        continue
                    results[label].append(window_run(build, x.display, x.proc.pid, tmp, a.seconds, args))
            for label, _ in builds:
                rs = results[label]
                if not rs:
                    continue
                home_files = sorted({f for r in rs for f in r["home_files"]})
                print("  %-4s %-20s window %-9s zorvex %s%% of a core (median %.2f%%), Xvfb median %.2f%%; "
                      "peak RSS %.1f MiB, %d threads at most; files made in the home folder: %s" %
                      (label, name, rs[0]["geometry"], " ".join("%.2f" % r["cpu"] for r in rs),
                       statistics.median(r["cpu"] for r in rs), statistics.median(r["xvfb"] for r in rs),
                       max(r["rss_mib"] for r in rs), max(r["threads"] for r in rs),
                       ", ".join(home_files[:4]) + (" ..." if len(home_files) > 4 else "") if home_files else "none"))
        hs = {label: [] for label, _ in builds}
        for _ in range(21):
            for label, build in builds:
                hs[label] += headless_ms(build, 1)
        for label, _ in builds:
            h = hs[label]
            print("  %-4s headless 1,000 frames: median %.1f ms, best %.1f ms (21 runs)" %
                  (label, statistics.median(h), min(h)))
    finally:
        x.close()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
