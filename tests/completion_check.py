#!/usr/bin/env python3
"""The bash completions as a user meets them: typed into a real interactive
bash (in a pseudo-terminal, with bash-completion loaded), Tab pressed, and
the line read back.

Usage: completion_check.py DIST_DIR   (the build's dist/, with zorvex.bash
and zorvex-pack.bash); exit 1 and one line per case that completes wrong.
"""
import os
import pty
import select
import shutil
import sys
import tempfile
import time

BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"

# What is typed before Tab (twice where a list is wanted), and the line it
# must become. The folder holds "my file.txt", "dir one/" and "other.txt".
CASES = [
    ("zorvex --trace my", "zorvex --trace my\\ file.txt "),
    ("zorvex --trace=my", "zorvex --trace=my\\ file.txt "),
    ("zorvex --record 'my", "zorvex --record 'my file.txt' "),
    ("zorvex --dump-frames di", "zorvex --dump-frames dir\\ one/"),
    ("zorvex --dump-frames=d", "zorvex --dump-frames=dir\\ one/"),
    ("zorvex.exe --trace dir\\ one/", "zorvex.exe --trace dir\\ one/inside\\ it.txt "),
    ("zorvex --lo", "zorvex --look "),
    ("zorvex --look v", "zorvex --look vga "),
    ("zorvex --look=c", "zorvex --look=crisp "),
    ("zorvex-pack --picture my", "zorvex-pack --picture my\\ file.txt "),
    ("zorvex-pack --out=dir\\ one/ins", "zorvex-pack --out=dir\\ one/inside\\ it.txt "),
    ("zorvex-pack --temp", "zorvex-pack --template "),
    ("zorvex-pack --fit c", "zorvex-pack --fit co"),
    ("zorvex-pack --fit=cov", "zorvex-pack --fit=cover "),
]


def read_until(fd, marker, seconds=5.0):
    out = b""
    end = time.monotonic() + seconds
    while marker not in out and time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                out += os.read(fd, 4096)
            except OSError:
                break
    return out


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if not os.path.exists(BASH_COMPLETION):
        print("FAIL: bash-completion is not installed (./setup.sh test)")
        return 1
    dist = os.path.abspath(sys.argv[1])
    bad = 0
    with tempfile.TemporaryDirectory(prefix="zorvex-completion-") as work:
        for name in ("my file.txt", "other.txt"):
            open(os.path.join(work, name), "w").close()
        os.mkdir(os.path.join(work, "dir one"))
        open(os.path.join(work, "dir one", "inside it.txt"), "w").close()
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(work)
            env = {"PATH": "/usr/bin:/bin", "HOME": work, "TERM": "dumb", "INPUTRC": "/dev/null", "LANG": "C.UTF-8"}
            os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"], env)
        try:
            setup = (f"PS1='READY> '; source {BASH_COMPLETION}; source '{dist}/zorvex.bash'; "
                     f"source '{dist}/zorvex-pack.bash'; "
                     "bind 'set bell-style none'; bind -x '\"\\C-t\": printf \"LINE<%s>\\n\" \"$READLINE_LINE\"'; "
                     "echo SET''UP\n")
            os.write(fd, setup.encode())
            read_until(fd, b"SETUP")
            read_until(fd, b"READY> ")
            for typed, wanted in CASES:
                os.write(fd, typed.encode() + b"\t")
                time.sleep(0.2)
                os.write(fd, b"\x14")
                out = read_until(fd, b">\r\n")
                at = out.rfind(b"LINE<")
                got = out[at + 5:out.rfind(b">\r\n")].decode(errors="replace") if at >= 0 else "(no line)"
                if got != wanted:
                    bad += 1
                    print(f"FAIL: {typed!r} + Tab gave {got!r}, not {wanted!r}")
                os.write(fd, b"\x15")  # the line cleared for the next case
                time.sleep(0.05)
        finally:
            os.write(fd, b"exit\n")
            os.waitpid(pid, 0)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
