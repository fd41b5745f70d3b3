#!/usr/bin/env python3
"""The window's CPU with the tune against without, under Xvfb, side by side:
zorvex.exe with no tune, with --tune FILE played through SDL's audio (its
dummy driver, which takes the samples at the device's pace with no sound
card), and with --tune FILE --mute, taking turns run by run.

  bench/tune_window_bench.py [--seconds S] [--repeats N] [BUILD_DIR]

Target: the tune costs at most 1 % of a core more. CPU of all the process's
threads (the scheduler's account), while the picture and the scroller are
on the screen. Run by hand; nothing here is a test.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_bench import SETTLE_S, Xvfb, cpu_ns, env_for, status  # noqa: E402

TUNE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "tunes", "star-drift.xm")


def run(build, display, tmp, seconds, args):
    home = tempfile.mkdtemp(dir=tmp)
    env = env_for(display, home, {"SDL_AUDIODRIVER": "dummy"})
    err_path = os.path.join(home, "stderr")
    with open(err_path, "wb") as err:
        p = subprocess.Popen(["./zorvex.exe"] + args, cwd=build, env=env, stdout=subprocess.DEVNULL, stderr=err)
        threads = 0
        start = time.monotonic()

        def sample_until(t):
            nonlocal threads
            while time.monotonic() < t:
                if p.poll() is not None:
                    sys.exit("tune_window_bench: zorvex.exe ended early: " + open(err_path).read())
                threads = max(threads, status(p.pid, "Threads"))
                time.sleep(0.25)

        sample_until(start + SETTLE_S)
        c0, t0 = cpu_ns(p.pid), time.monotonic()
        sample_until(start + seconds)
        c1, t1 = cpu_ns(p.pid), time.monotonic()
        p.terminate()
        p.wait()
    said = open(err_path).read().strip()
    return 100.0 * (c1 - c0) / 1e9 / (t1 - t0), threads, said


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default="build")
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--repeats", type=int, default=3)
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    variants = [("no tune", []), ("--tune", ["--tune", TUNE]), ("--tune --mute", ["--tune", TUNE, "--mute"])]
    tmp = tempfile.mkdtemp(prefix="zorvex-tune-bench-")
    x = Xvfb()
    try:
        print("tune window benchmark: %d cores, load %s, %g s runs, %s" %
              (os.cpu_count(), open("/proc/loadavg").read().split()[0], a.seconds, os.path.basename(TUNE)))
        results = {name: [] for name, _ in variants}
        for _ in range(a.repeats):
            for name, args in variants:
                results[name].append(run(build, x.display, tmp, a.seconds, args))
        base = statistics.median(r[0] for r in results["no tune"])
        for name, _ in variants:
            rs = results[name]
            cpu = statistics.median(r[0] for r in rs)
            said = {r[2] for r in rs if r[2]}
            print("  %-14s zorvex %s%% of a core (median %.2f%%, %+.2f against no tune), %d threads at most%s" %
                  (name, " ".join("%.2f" % r[0] for r in rs), cpu, cpu - base, max(r[1] for r in rs),
                   "; said: " + " / ".join(said) if said else ""))
    finally:
        x.close()
        subprocess.run(["rm", "-rf", tmp])


if __name__ == "__main__":
    main()
