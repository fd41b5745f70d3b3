#!/usr/bin/env python3
"""zorvex.exe in a real window under Xvfb, driven with xdotool.

Run from the build folder (where zorvex.exe lies) with one case:
  picture-resize-screenshot-key  the picture shows at 4:3, stays 4:3 with
                                 black bars in a wider window, F12 writes a
                                 320x200 screenshot of it, a key ends the show
                                 with exit code 0
  ctrl-c                         Ctrl+C ends the show with exit code 255
  sigterm                        SIGTERM ends it at once with exit code 255
  fullscreen-close               under a window manager (openbox): F11 and
                                 Alt+Enter switch fullscreen on and off, the
                                 picture 4:3 in both; closing the window ends
                                 the show with exit code 255
  external-close                 the window destroyed from outside (xdotool
                                 windowclose), its X client killed (xdotool
                                 windowkill), the X server gone: each ends the
                                 show with exit code 255 and one line
  look-vga                       --look vga at 1280x960: every line of the
                                 picture is two scanlines, each a bright core
                                 and a darker gap; F12 still writes the PC's
                                 own 320x200 screen; at 960x720 the crisp look
                                 stands in, with one line that says so
  present                        --present gpu (ahead of ZORVEX_PRESENT) shows
                                 the picture through a hardware renderer, or
                                 says in one line that it uses the window
                                 surface; ZORVEX_PRESENT=surface takes the
                                 window surface; a ZORVEX_PRESENT it does not
                                 know is refused in one line with exit code 2
  no-display                     with no display: one line, exit code 1; with
                                 a display named that does not answer, one
                                 line naming it and nothing from the libraries
  signals                        the signal table: SIGINT, SIGTERM, SIGHUP,
                                 SIGUSR1 and SIGUSR2 end the show with exit code
                                 255 and the --stats line; SIGPIPE is ignored;
                                 SIGQUIT takes its default action (no line)
  memory-limits                  under ulimit -v of 16, 64 and 200 MB the show
                                 runs (a key ends it with exit code 0) or says
                                 "not enough memory to ..." in one line, exit
                                 code 1; the same with no display

The reference for the picture is the headless frame dump of the same build.
Only the standard library is used; screenshots are taken with xwd.
"""
import os
import resource
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

EXE = "./zorvex.exe"
SCREEN_W, SCREEN_H = 1280, 1024
REFERENCE_FRAME = 300     # well after the reveal
STATIC_ROWS = 108         # rows above everything the scroller and stars touch
PATIENCE_S = 40           # for each thing we wait for; never a timing assertion


def fail(msg):
    print("FAIL: " + msg, file=sys.stderr)
    sys.exit(1)


# --- PNG reading (8-bit indexed or RGB, as zorvex writes them) -------------

def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(path + " is not a PNG")
    pos, idat, palette = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, color_type = struct.unpack(">IIBB", body[:10])
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    if depth != 8 or color_type not in (2, 3):
        fail("%s: unexpected PNG type %d/%d" % (path, depth, color_type))
    bpp = 3 if color_type == 2 else 1
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append(bytes(line))
        prev = line
    return {"width": width, "height": height, "indexed": color_type == 3, "rows": rows, "palette": palette}


def png_rgb(img, x, y):
    row = img["rows"][y]
    if img["indexed"]:
        return img["palette"][row[x]]
    return tuple(row[x * 3:x * 3 + 3])


# --- X ----------------------------------------------------------------------

class Display:
    def __init__(self, tmp, window_manager=False):
        self.wm = None
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % (SCREEN_W, SCREEN_H),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([r], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                self.close()
                fail("Xvfb did not start")
            chunk = os.read(r, 16)
            if not chunk:
                self.close()
                fail("Xvfb ended at once")
            number += chunk
        os.close(r)
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)
        if window_manager:
            # Its cache and settings stay in our temporary folder.
            wm_env = dict(self.env, HOME=tmp, XDG_CACHE_HOME=tmp, XDG_CONFIG_HOME=tmp)
            ready = os.path.join(tmp, "wm-ready")
            self.wm = subprocess.Popen(["openbox", "--startup", "touch " + ready], env=wm_env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 20
            while not os.path.exists(ready):
                if time.monotonic() > deadline or self.wm.poll() is not None:
                    self.close()
                    fail("openbox did not start")
                time.sleep(0.05)

    def run(self, *args, check=True):
        p = subprocess.run(list(args), env=self.env, capture_output=True, timeout=60)
        if check and p.returncode != 0:
            fail("%s failed: %s" % (" ".join(args), p.stderr.decode(errors="replace")))
        return p.stdout.decode(errors="replace")

    def close(self):
        for p in (self.wm, self.proc):
            if p is None or p.poll() is not None:
                continue
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def xwd_capture(display, window):
    """The window's pixels: (width, height, function (x, y) -> (r, g, b))."""
    p = subprocess.run(["xwd", "-silent", "-id", str(window)], env=display.env,
                       capture_output=True, timeout=30)
    if p.returncode != 0:
        return None
    d = p.stdout
    fields = struct.unpack(">25I", d[:100])
    header_size, _, _, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14:17]
    ncolors = fields[19]
    # A window being remapped (a fullscreen switch under the window manager)
    # may come back packed 3 bytes a pixel; anything else is not a picture.
    if bits_per_pixel not in (24, 32):
        fail("xwd gave %d bits per pixel" % bits_per_pixel)
    step = bits_per_pixel // 8
    pixels = d[header_size + 12 * ncolors:]
    order = "little" if byte_order == 0 else "big"

    def channel(v, mask):
        shift = (mask & -mask).bit_length() - 1
        return (v & mask) >> shift

    def at(x, y):
        start = y * bytes_per_line + x * step
        v = int.from_bytes(pixels[start:start + step], order)
        return channel(v, red_mask), channel(v, green_mask), channel(v, blue_mask)

    return width, height, at


# --- the show ---------------------------------------------------------------

def reference_frame(tmp):
    out = os.path.join(tmp, "reference")
    p = subprocess.run([EXE, "--headless", "--dump-frames", out, "--frames", str(REFERENCE_FRAME),
                        "--keys", "2000:space"], capture_output=True, timeout=120)
    path = os.path.join(out, "frame-%06d.png" % REFERENCE_FRAME)
    if p.returncode != 0 or not os.path.exists(path):
        fail("the headless reference run failed (exit %d): %s" % (p.returncode, p.stderr.decode()))
    img = read_png(path)
    if (img["width"], img["height"]) != (320, 200):
        fail("the reference frame is not a mode-13h frame")
    return img


def sample_points(ref):
    """Places in the still upper part that have the colour of their four
    neighbours, so the smooth stretch cannot blend them with another colour."""
    points = []
    for y in range(2, STATIC_ROWS - 2, 2):
        for x in range(2, 318, 3):
            c = png_rgb(ref, x, y)
            if all(png_rgb(ref, x + dx, y + dy) == c for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1))):
                points.append((x, y, c))
    if len(points) < 100:
        fail("the reference picture has too few plain places to sample (%d)" % len(points))
    colours = {c for _, _, c in points}
    if len(colours) < 4:
        fail("the reference picture looks blank (%d colours where the picture is)" % len(colours))
    return points


def content_rect(w, h):
    """Where a 4:3 picture lies in a window of w x h (centred, bars black)."""
    if w * 3 >= h * 4:
        cw, ch = (h * 4 * 2 + 3) // 6, h
    else:
        cw, ch = w, (w * 3 * 2 + 4) // 8
    return (w - cw) // 2, (h - ch) // 2, cw, ch


def match_ratio(shot, points, tolerance=6):
    w, h, at = shot
    cx, cy, cw, ch = content_rect(w, h)
    good = 0
    for x, y, c in points:
        wx = cx + int((x + 0.5) * cw / 320)
        wy = cy + int((y + 0.5) * ch / 200)
        got = at(wx, wy)
        if all(abs(a - b) <= tolerance for a, b in zip(got, c)):
            good += 1
    return good / len(points)


def limits(address_space_kib=None):
    """What runs in the child before zorvex.exe: no core dumps, and the
    address space limit of ulimit -v when one is given."""
    def apply():
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        if address_space_kib is not None:
            resource.setrlimit(resource.RLIMIT_AS, (address_space_kib * 1024, address_space_kib * 1024))
    return apply


class Show:
    def __init__(self, display, tmp, args=(), cwd=None, env=None, address_space_kib=None):
        self.display = display
        self.cwd = cwd or "."
        self.err_path = os.path.join(tmp, "stderr.txt")
        self.err = open(self.err_path, "wb")
        self.proc = subprocess.Popen([os.path.abspath(EXE)] + list(args), env=dict(display.env, **(env or {})),
                                     cwd=self.cwd, stdout=subprocess.DEVNULL, stderr=self.err,
                                     preexec_fn=limits(address_space_kib))
        self.window = None

    def stderr(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode(errors="replace")

    def wait_window(self):
        deadline = time.monotonic() + PATIENCE_S
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                fail("zorvex.exe ended (exit %d) before its window showed: %s" % (self.proc.returncode, self.stderr()))
            out = self.display.run("xdotool", "search", "--onlyvisible", "--name", "^zorvex$", check=False)
            ids = out.split()
            if ids:
                self.window = int(ids[0])
                return
            time.sleep(0.1)
        fail("no window named zorvex appeared")

    def wait_picture(self, points, what):
        """Polls screenshots until the window shows the reference picture."""
        deadline = time.monotonic() + PATIENCE_S
        best = 0.0
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                fail("zorvex.exe ended (exit %d) while waiting for %s" % (self.proc.returncode, what))
            shot = xwd_capture(self.display, self.window)
            if shot:
                ratio = match_ratio(shot, points)
                best = max(best, ratio)
                if ratio >= 0.98:
                    return shot
            time.sleep(0.2)
        fail("%s: the window never showed the picture (best match %.0f%% of %d places)"
             % (what, best * 100, len(points)))

    def key(self, name):
        self.display.run("xdotool", "windowfocus", "--sync", str(self.window), check=False)
        self.display.run("xdotool", "key", name)

    def wait_exit(self):
        try:
            return self.proc.wait(PATIENCE_S + 20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            fail("zorvex.exe did not end: " + self.stderr())

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.err.close()


def own_folder(tmp):
    """A folder of the case's own for what the show writes into its current
    folder (screenshots), so that cases running at once in one build folder
    never see each other's files."""
    path = os.path.join(tmp, "cwd")
    os.mkdir(path)
    return path


def case_picture(display, tmp, ref):
    points = sample_points(ref)
    show = Show(display, tmp, cwd=own_folder(tmp))
    try:
        show.wait_window()
        w, h, _ = show.wait_picture(points, "the default window")
        if w * 3 != h * 4:
            fail("the default window is %dx%d, not 4:3" % (w, h))
        # Without a graphics card the window never loads OpenGL (which would
        # bring a software renderer and its threads).
        if not any(n.startswith("renderD") for n in (os.listdir("/dev/dri") if os.path.isdir("/dev/dri") else [])):
            with open("/proc/%d/maps" % show.proc.pid) as f:
                gl = sorted({l.split()[-1] for l in f if any(k in l for k in ("libGL", "libEGL", "libLLVM", "dri/"))})
            if gl:
                fail("OpenGL was loaded where no graphics card is: %s" % ", ".join(gl))

        # A wider window: the picture keeps 4:3, between black bars. (Moved to
        # the corner first, so that all of it is on the screen for xwd.)
        display.run("xdotool", "windowmove", str(show.window), "0", "0")
        display.run("xdotool", "windowsize", str(show.window), str(w + 240), str(h))
        deadline = time.monotonic() + PATIENCE_S
        while True:
            shot = show.wait_picture(points, "the widened window")
            if shot[0] == w + 240:
                break
            if time.monotonic() > deadline:
                fail("the window did not take its new size")
        sw, sh, at = shot
        cx, _, cw, _ = content_rect(sw, sh)
        for y in range(0, sh, 37):
            for x in list(range(0, cx, 11)) + list(range(cx + cw, sw, 11)):
                if at(x, y) != (0, 0, 0):
                    fail("the bar beside the picture is not black at (%d, %d): %s" % (x, y, at(x, y)))

        # F12: a screenshot at the PC's own resolution, in the current folder.
        shot_png = f12_screenshot(show)
        if (shot_png["width"], shot_png["height"], shot_png["indexed"]) != (320, 200, True):
            fail("the screenshot is not 320x200 indexed")
        for y in range(STATIC_ROWS):
            for x in range(320):
                if png_rgb(shot_png, x, y) != png_rgb(ref, x, y):
                    fail("the screenshot differs from the picture at (%d, %d)" % (x, y))

        show.key("space")
        code = show.wait_exit()
        if code != 0:
            fail("a key ended the show with exit code %d, not 0: %s" % (code, show.stderr()))
    finally:
        show.close()


def case_ctrl_c(display, tmp, ref):
    show = Show(display, tmp)
    try:
        show.wait_window()
        show.wait_picture(sample_points(ref), "the show")
        show.key("ctrl+c")
        code = show.wait_exit()
        if code != 255:
            fail("Ctrl+C ended the show with exit code %d, not 255: %s" % (code, show.stderr()))
        if "^C" not in show.stderr():
            fail("Ctrl+C did not write ^C: " + show.stderr())
    finally:
        show.close()


def case_sigterm(display, tmp, ref):
    show = Show(display, tmp, cwd=own_folder(tmp))
    try:
        show.wait_window()
        show.wait_picture(sample_points(ref), "the show")
        show.proc.send_signal(signal.SIGTERM)
        code = show.wait_exit()
        if code != 255:
            fail("SIGTERM ended the show with exit code %d, not 255: %s" % (code, show.stderr()))
        leftovers = os.listdir(show.cwd)
        if leftovers:
            fail("files left behind: %s" % leftovers)
    finally:
        show.close()


def wait_size(show, points, size, what):
    deadline = time.monotonic() + PATIENCE_S
    while True:
        shot = show.wait_picture(points, what)
        if shot[:2] == size:
            return shot
        if time.monotonic() > deadline:
            fail("%s: the window is %dx%d, not %dx%d" % (what, shot[0], shot[1], size[0], size[1]))
        time.sleep(0.1)


def case_fullscreen_close(display, tmp, ref):
    points = sample_points(ref)
    show = Show(display, tmp)
    try:
        show.wait_window()
        w, h, _ = show.wait_picture(points, "the window")
        show.key("F11")
        sw, sh, at = wait_size(show, points, (SCREEN_W, SCREEN_H), "fullscreen after F11")
        _, cy, _, ch = content_rect(sw, sh)
        for y in list(range(0, cy, 5)) + list(range(cy + ch, sh, 5)):
            for x in range(0, sw, 41):
                if at(x, y) != (0, 0, 0):
                    fail("the bar above or below the picture is not black at (%d, %d)" % (x, y))
        show.key("alt+Return")
        wait_size(show, points, (w, h), "the window after Alt+Enter")
        show.key("alt+Return")
        wait_size(show, points, (SCREEN_W, SCREEN_H), "fullscreen after Alt+Enter")
        show.key("F11")
        wait_size(show, points, (w, h), "the window after F11")
        # The window manager closes the window (Alt+F4 never reaches us).
        show.key("alt+F4")
        code = show.wait_exit()
        if code != 255:
            fail("closing the window ended the show with exit code %d, not 255: %s" % (code, show.stderr()))
    finally:
        show.close()


def expect_one_line_255(show, what, words):
    code = show.wait_exit()
    err = show.stderr()
    lines = [l for l in err.splitlines() if l.strip()]
    if code != 255:
        fail("%s: exit code %d, not 255: %s" % (what, code, err))
    if len(lines) != 1 or not all(w in lines[0] for w in words):
        fail("%s: not one line naming %s: %r" % (what, words, err))


def case_external_close(display, tmp, ref):
    points = sample_points(ref)
    for how, words in (("windowclose", ("closed from outside",)), ("windowkill", ("connection", "lost"))):
        show = Show(display, tmp)
        try:
            show.wait_window()
            show.wait_picture(points, "the show before " + how)
            display.run("xdotool", how, str(show.window))
            expect_one_line_255(show, "xdotool " + how, words)
        finally:
            show.close()
    # The X server itself goes away.
    show = Show(display, tmp)
    try:
        show.wait_window()
        show.wait_picture(points, "the show before the X server ends")
        display.proc.kill()
        display.proc.wait()
        expect_one_line_255(show, "the X server gone", ("connection", "lost"))
    finally:
        show.close()


def f12_screenshot(show):
    """Presses F12 and reads the screenshot the show names (in its folder)."""
    show.key("F12")
    deadline = time.monotonic() + PATIENCE_S
    while time.monotonic() < deadline:
        for word in show.stderr().split():
            path = os.path.join(show.cwd, word)
            if word.startswith("zorvex-") and word.endswith(".png") and os.path.exists(path):
                try:
                    return read_png(path)
                finally:
                    os.unlink(path)
        time.sleep(0.1)
    fail("F12 wrote no screenshot: " + show.stderr())


def case_look_vga(display, tmp, ref):
    points = sample_points(ref)
    bright = [(x, y, c) for x, y, c in points if sum(c) >= 150]
    if len(bright) < 50:
        fail("too few bright plain places in the picture (%d)" % len(bright))
    edge = sum(1 for x, _, _ in bright if x < 40 or x > 280)
    shots = os.path.join(tmp, "shots")
    os.mkdir(shots)
    show = Show(display, tmp, ["--look", "vga", "--scale", "4"], cwd=shots)
    try:
        show.wait_window()
        # The picture is there once the cores of its lines match it.
        deadline = time.monotonic() + PATIENCE_S
        while True:
            shot = xwd_capture(display, show.window)
            if shot and shot[:2] == (1280, 960):
                w, h, at = shot
                good = edge_good = 0
                for x, y, c in bright:
                    wx = int((x + 0.5) * w / 320)
                    rows = range(y * h // 200, (y + 1) * h // 200)
                    sums = [sum(at(wx, r)) for r in rows]
                    # Lines 4.8 rows tall: the rows nearest the cores of its two
                    # scanlines near the picture's colour, the rows of the gaps
                    # clearly darker.
                    core, gap = max(sums) / sum(c), min(sums) / sum(c)
                    if 0.85 <= core <= 1.05 and gap <= 0.75:
                        good += 1
                        edge_good += x < 40 or x > 280
                # The picture opens from the centre: the edges come last.
                if good >= 0.95 * len(bright) and edge_good >= 0.9 * edge:
                    break
            if time.monotonic() > deadline:
                fail("the window never showed the picture in scanlines (%s)" %
                     ("%d of %d places" % (good, len(bright)) if shot else "no capture"))
            time.sleep(0.2)
        if "VGA look" in show.stderr():
            fail("a note about the look at 1280x960: " + show.stderr())
        # F12: the PC's own screen, not the scanlines. (The last columns of
        # the picture may still be opening: shots are taken until one has
        # the whole picture.)
        deadline = time.monotonic() + PATIENCE_S
        while True:
            shot_png = f12_screenshot(show)
            if (shot_png["width"], shot_png["height"], shot_png["indexed"]) != (320, 200, True):
                fail("the screenshot in the VGA look is not the PC's own 320x200 screen")
            wrong = [(x, y) for y in range(STATIC_ROWS) for x in range(320)
                     if png_rgb(shot_png, x, y) != png_rgb(ref, x, y)]
            if not wrong:
                break
            if time.monotonic() > deadline:
                fail("the screenshot differs from the picture at %s" % (wrong[:3],))
            time.sleep(0.3)
        show.key("space")
        if show.wait_exit() != 0:
            fail("a key did not end the show with exit code 0: " + show.stderr())
    finally:
        show.close()
    # Too small for scanlines: crisp, and one line saying so.
    show = Show(display, tmp, ["--look", "vga", "--scale", "3"])
    try:
        show.wait_window()
        show.wait_picture(points, "the VGA look at 960x720")
        notes = [l for l in show.stderr().splitlines() if "VGA look" in l]
        if len(notes) != 1 or "800" not in notes[0] or "720" not in notes[0]:
            fail("at 960x720 the note should be one line naming 800 and 720: %r" % show.stderr())
        show.key("space")
        show.wait_exit()
    finally:
        show.close()


def case_present(display, tmp, ref):
    points = sample_points(ref)
    runs = (
        (["--present", "gpu", "--stats"], {"ZORVEX_PRESENT": "software"}, "hardware renderer"),
        (["--stats"], {"ZORVEX_PRESENT": "surface"}, "window surface"),
    )
    for args, env, path in runs:
        what = " ".join(args + ["%s=%s" % kv for kv in env.items()])
        show = Show(display, tmp, args, env=env)
        try:
            show.wait_window()
            show.wait_picture(points, what)
            show.key("space")
            code = show.wait_exit()
            err = show.stderr()
            if code != 0:
                fail("%s: exit code %d: %s" % (what, code, err))
            stats = [l for l in err.splitlines() if "frames presented" in l]
            if len(stats) != 1:
                fail("%s: not one line of --stats: %r" % (what, err))
            fallback = [l for l in err.splitlines() if "no hardware renderer" in l]
            if path == "hardware renderer" and fallback:
                # No renderer at all here: one line says so, the surface stands in.
                if len(fallback) != 1 or "window surface" not in fallback[0] or "window surface" not in stats[0]:
                    fail("%s: the fallback should be one line and the window surface: %r" % (what, err))
            elif path not in stats[0] or fallback:
                fail("%s: presented by something else than the %s: %r" % (what, path, err))
        finally:
            show.close()
    p = subprocess.run([EXE], env=dict(display.env, ZORVEX_PRESENT="opengl"), capture_output=True, timeout=60)
    err = p.stderr.decode(errors="replace")
    lines = [l for l in err.splitlines() if l.strip()]
    if p.returncode != 2 or len(lines) != 1 or "ZORVEX_PRESENT" not in lines[0] or "'opengl'" not in lines[0]:
        fail("ZORVEX_PRESENT=opengl: exit code %d, not 2 with one line naming it: %r" % (p.returncode, err))


def no_display_env(**more):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    env.update(more)
    return env


def case_no_display():
    env = no_display_env()
    p = subprocess.run([EXE], env=env, capture_output=True, timeout=60)
    err = p.stderr.decode(errors="replace")
    if p.returncode != 1:
        fail("with no display the exit code is %d, not 1: %s" % (p.returncode, err))
    lines = [l for l in err.splitlines() if l.strip()]
    if len(lines) != 1 or "--headless" not in lines[0] or "--record" not in lines[0]:
        fail("with no display it should say so in one line naming --headless and --record, not: %r" % err)
    # Displays that are named but do not answer (no server on a free
    # display number, no Wayland socket; no runtime folder, which
    # libwayland complains of): the line names them, and says nothing else.
    free = 64
    while os.path.exists("/tmp/.X11-unix/X%d" % free) or os.path.exists("/tmp/.X%d-lock" % free):
        free += 1
    runtime = tempfile.mkdtemp(prefix="zorvex-runtime-")
    try:
        for named, words in (
                ({"DISPLAY": ":%d" % free}, ["the X display ':%d'" % free]),
                ({"WAYLAND_DISPLAY": "zorvex-none"}, ["the Wayland display 'zorvex-none'"]),
                ({"DISPLAY": ":%d" % free, "WAYLAND_DISPLAY": "zorvex-none", "XDG_RUNTIME_DIR": ""},
                 ["':%d'" % free, "'zorvex-none'"])):
            env = no_display_env(**dict({"XDG_RUNTIME_DIR": runtime}, **named))
            if env["XDG_RUNTIME_DIR"] == "":
                del env["XDG_RUNTIME_DIR"]
            p = subprocess.run([EXE], env=env, capture_output=True, timeout=60)
            err = p.stderr.decode(errors="replace")
            lines = [l for l in err.splitlines() if l.strip()]
            if p.returncode != 1 or len(lines) != 1 or not all(w in lines[0] for w in words + ["--headless"]):
                fail("%s: exit code %d, not 1 with one line naming %s: %r" % (named, p.returncode, words, err))
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


def case_signals(display, tmp, ref):
    # (signals sent, 0.5 s apart; the exit code; whether the --stats line comes)
    table = [([signal.SIGINT], 255, True), ([signal.SIGTERM], 255, True), ([signal.SIGHUP], 255, True),
             ([signal.SIGUSR1], 255, True), ([signal.SIGUSR2], 255, True),
             ([signal.SIGPIPE, signal.SIGTERM], 255, True),
             ([signal.SIGQUIT], -signal.SIGQUIT, False)]
    for sent, want_code, want_stats in table:
        what = " then ".join(signal.Signals(s).name for s in sent)
        show = Show(display, tmp, ["--stats"])
        try:
            show.wait_window()
            for i, s in enumerate(sent):
                if i:
                    time.sleep(0.5)
                    if show.proc.poll() is not None:
                        fail("%s ended the show (exit %d): %s" % (signal.Signals(sent[i - 1]).name,
                                                                 show.proc.returncode, show.stderr()))
                show.proc.send_signal(s)
            code = show.wait_exit()
            err = show.stderr()
            stats = [l for l in err.splitlines() if "frames presented" in l]
            if code != want_code or (len(stats) == 1) != want_stats:
                fail("%s: exit code %d and %d lines of --stats, not %d and %d: %r"
                     % (what, code, len(stats), want_code, int(want_stats), err))
            if not want_stats and err.strip():
                fail("%s: a line where there should be none: %r" % (what, err))
        finally:
            show.close()


def expect_ran_or_no_memory(code, err, what, ran_code):
    lines = [l for l in err.splitlines() if l.strip()]
    if code == ran_code:
        return
    if code != 1 or len(lines) != 1 or "not enough memory to " not in lines[0]:
        fail("%s: exit code %d, not %d or 1 with one line saying not enough memory: %r"
             % (what, code, ran_code, err))


def case_memory_limits(display, tmp, ref):
    for kib in (16000, 64000, 200000):
        what = "ulimit -v %d" % kib
        show = Show(display, tmp, address_space_kib=kib)
        try:
            deadline = time.monotonic() + PATIENCE_S
            while show.proc.poll() is None and show.window is None and time.monotonic() < deadline:
                ids = display.run("xdotool", "search", "--onlyvisible", "--name", "^zorvex$", check=False).split()
                if ids:
                    show.window = int(ids[0])
                time.sleep(0.1)
            if show.window is not None:
                time.sleep(0.5)
                if show.proc.poll() is None:
                    show.key("space")
            expect_ran_or_no_memory(show.wait_exit(), show.stderr(), what, 0)
        finally:
            show.close()
        p = subprocess.run([EXE], env=no_display_env(), capture_output=True, timeout=60,
                           preexec_fn=limits(kib))
        err = p.stderr.decode(errors="replace")
        lines = [l for l in err.splitlines() if l.strip()]
        if p.returncode != 1 or len(lines) != 1:
            fail("%s with no display: exit code %d, not 1 with one line: %r" % (what, p.returncode, err))


TUNE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "tunes", "evening-grid.mod")


def sound_of(path):
    """The 16-bit samples SDL's disk driver wrote, or None without a file."""
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        data = f.read()
    return struct.unpack("<%dh" % (len(data) // 2), data)


def case_tune(display, tmp, ref):
    """The tune through SDL's audio: heard (SDL's disk driver writes what the
    device plays) and faded to nothing by the show's end; --mute opens no
    device; without a device the show plays on silent with one line."""
    sound = os.path.join(tmp, "sound.raw")
    disk = {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": sound}
    for args, env, heard in ((["--tune", TUNE], disk, True), (["--tune", TUNE, "--mute"], disk, False),
                             (["--tune", TUNE], {"SDL_AUDIODRIVER": "no-such-driver"}, False)):
        show = Show(display, tmp, args=args, env=env)
        try:
            show.wait_window()
            show.wait_picture(sample_points(ref), "the show with its tune")
            show.key("space")
            code = show.wait_exit()
            err = show.stderr()
        finally:
            show.close()
        if code != 0:
            fail("%s ended with exit code %d: %s" % (args, code, err))
        samples = sound_of(sound)
        if heard:
            if err.strip():
                fail("the tune's show said: " + err)
            if samples is None or max(samples) < 4000:
                fail("the device played no tune (%s samples)" % (None if samples is None else len(samples)))
            # The fade takes the tune down with the picture: in the last
            # 20 ms the device played it is below a fiftieth of its loudest.
            loudest = max(abs(v) for v in samples)
            if max(abs(v) for v in samples[-1920:]) * 50 > loudest:
                fail("the tune was still heard at the show's end")
            os.remove(sound)
        elif "--mute" in args:
            if samples is not None or err.strip():
                fail("--mute opened the sound device or said: " + err)
        else:
            lines = err.strip().split("\n")
            if len(lines) != 1 or not lines[0].startswith("zorvex: no sound (") or \
                    not lines[0].endswith("); the show plays on silent"):
                fail("without a sound device the show said: " + err)


def main():
    if len(sys.argv) != 2:
        fail("usage: window_e2e.py CASE")
    case = sys.argv[1]
    if not os.path.exists(EXE):
        fail("run this in the build folder, where zorvex.exe lies")
    if case == "no-display":
        case_no_display()
        print("ok")
        return
    cases = {"picture-resize-screenshot-key": case_picture, "ctrl-c": case_ctrl_c, "sigterm": case_sigterm,
             "fullscreen-close": case_fullscreen_close, "external-close": case_external_close,
             "look-vga": case_look_vga, "present": case_present, "signals": case_signals,
             "memory-limits": case_memory_limits, "tune": case_tune}
    if case not in cases:
        fail("unknown case " + case)
    with_wm = case == "fullscreen-close"
    # No reference picture is needed for these.
    needs_ref = case not in ("signals", "memory-limits")
    for tool in ("Xvfb", "xdotool", "xwd") + (("openbox",) if with_wm else ()):
        if not shutil.which(tool):
            fail(tool + " is missing: run setup.sh")
    tmp = tempfile.mkdtemp(prefix="zorvex-window-")
    display = Display(tmp, window_manager=with_wm)
    try:
        ref = reference_frame(tmp) if needs_ref else None
        cases[case](display, tmp, ref)
    finally:
        display.close()
        shutil.rmtree(tmp, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
