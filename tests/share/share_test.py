#!/usr/bin/env python3
"""zorvex-share as a real process: the API on SQLite, two processes on one
PostgreSQL database, the faults (kill -9 during uploads, the database
stopped under load, a full disk) and a table of bad requests.

Usage: share_test.py ZORVEX_SHARE [unittest arguments, e.g. SqliteTest]
"""
import base64
import json
import os
import re
import resource
import shutil
import signal
import sqlite3
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from share_fixture import MAX_SEALED, Postgres, Share, remove_folder, temp_folder  # noqa: E402

BINARY = None
SEALED = "application/octet-stream"


def sealed(n, seed=0):
    """Bytes that stand for a sealed intro (the service never opens one)."""
    return (bytes([seed & 255]) + os.urandom(n - 1)) if n else b""


class Case(unittest.TestCase):
    def setUp(self):
        self.folder = temp_folder()
        self.services = []

    def tearDown(self):
        for s in self.services:
            s.stop()
        remove_folder(self.folder)

    def start(self, *args, name="share", **kw):
        s = Share(BINARY, list(args), self.folder, name, **kw)
        self.services.append(s)
        return s

    def posted(self, service, body):
        status, headers, reply = service.post(body)
        self.assertEqual(status, 201, reply)
        answer = json.loads(reply)
        self.assertEqual(set(answer), {"id", "deleteToken"})
        self.assertEqual(len(answer["id"]), 22)
        return answer["id"], answer["deleteToken"]

    def rows(self, db="intros.db"):
        with sqlite3.connect(os.path.join(self.folder, db)) as c:
            return c.execute("SELECT id, body, size FROM intros").fetchall()


class SqliteTest(Case):
    def test_post_get_delete(self):
        s = self.start("--db", "intros.db")
        for size in (29, 1000, MAX_SEALED):
            body = sealed(size)
            id_, token = self.posted(s, body)
            status, headers, got = s.request("GET", "/v1/intros/" + id_)
            self.assertEqual((status, got), (200, body))
            self.assertEqual(headers["cache-control"], "public, max-age=31536000, immutable")
            self.assertEqual(headers["content-type"], SEALED)
            self.assertEqual(headers["x-content-type-options"], "nosniff")
            self.assertNotIn("set-cookie", headers)
            etag = headers["etag"]
            status, headers, got = s.request("HEAD", "/v1/intros/" + id_)
            self.assertEqual((status, headers["content-length"], got), (200, str(size), b""))
            status, headers, got = s.request("GET", "/v1/intros/" + id_, headers={"If-None-Match": etag})
            self.assertEqual((status, got), (304, b""))
            self.assertEqual(s.request("DELETE", "/v1/intros/" + id_)[0], 403)
            self.assertEqual(s.request("DELETE", "/v1/intros/" + id_,
                                       headers={"Authorization": "Bearer " + token[:-1] + ("B" if token[-1] == "A" else "A")})[0],
                             403)
            self.assertEqual(s.request("GET", "/v1/intros/" + id_)[0], 200)
            self.assertEqual(s.request("DELETE", "/v1/intros/" + id_,
                                       headers={"Authorization": "Bearer " + token})[0], 204)
            self.assertEqual(s.request("GET", "/v1/intros/" + id_)[0], 404)
            self.assertEqual(s.request("DELETE", "/v1/intros/" + id_,
                                       headers={"Authorization": "Bearer " + token})[0], 404)
        self.assertEqual(s.request("GET", "/v1/health")[0], 200)
        self.assertEqual(self.rows(), [])
        # What is stored of an intro: its bytes, size, time and the token's hash.
        id_, token = self.posted(s, sealed(100))
        with sqlite3.connect(os.path.join(self.folder, "intros.db")) as c:
            (row,) = c.execute("SELECT * FROM intros").fetchall()
        self.assertEqual(len(row), 5)
        self.assertNotIn(token.encode(), b"".join(v if isinstance(v, bytes) else str(v).encode() for v in row))
        # The log: one line a request, no body, no token.
        log = s.log_text()
        self.assertNotIn(token, log)
        self.assertEqual(sum(1 for line in log.splitlines() if " /v1/" in line), 3 * 10 + 1 + 1)

    def test_expiry(self):
        s = self.start("--db", "intros.db", "--expire-days", "30")
        old, old_token = self.posted(s, sealed(50))
        new, _ = self.posted(s, sealed(60))
        with sqlite3.connect(os.path.join(self.folder, "intros.db")) as c:
            c.execute("UPDATE intros SET created = created - 31 * 86400 WHERE id = ?", (old,))
        self.assertEqual(s.request("GET", "/v1/intros/" + old)[0], 404)
        self.assertEqual(s.request("DELETE", "/v1/intros/" + old,
                                   headers={"Authorization": "Bearer " + old_token})[0], 404)
        self.assertEqual(s.request("GET", "/v1/intros/" + new)[0], 200)
        # A process that starts removes what expired.
        self.assertEqual(s.stop(), 0)
        self.start("--db", "intros.db", "--expire-days", "30", name="again")
        self.assertEqual([r[0] for r in self.rows()], [new])

    def test_rate_limit_and_day_cap(self):
        s = self.start("--db", "intros.db", "--posts-per-minute", "3", "--day-cap-mib", "1")
        for _ in range(3):
            self.posted(s, sealed(300 * 1024))
        status, headers, _ = s.post(sealed(100))
        self.assertEqual(status, 429)
        self.assertTrue(1 <= int(headers["retry-after"]) <= 20, headers)
        # Reading is not limited: a CDN or many readers of one link.
        self.assertTrue(all(s.request("GET", "/v1/intros/" + "A" * 22)[0] == 404 for _ in range(20)))
        self.assertEqual(len(self.rows()), 3)
        # The day's cap, in the database: a fresh process with room in its
        # rate still finds the day full.
        s.stop()
        s = self.start("--db", "intros.db", "--day-cap-mib", "1", name="again")
        status, headers, _ = s.post(sealed(300 * 1024))
        self.assertEqual(status, 507)
        self.assertTrue(0 < int(headers["retry-after"]) <= 86400)
        self.assertEqual(len(self.rows()), 3)
        self.posted(s, sealed(1000))

    def test_pages_and_origins(self):
        pages = os.path.join(self.folder, "pages")
        os.mkdir(pages)
        for name, text in (("zorvex.html", "<!doctype html>player"), ("zorvex-maker.html", "maker"),
                           (".secret.html", "hidden"), ("notes.sh", "no")):
            with open(os.path.join(pages, name), "w") as f:
                f.write(text)
        s = self.start("--db", "intros.db", "--pages", pages, "--origin", "https://pages.example")
        status, headers, body = s.request("GET", "/zorvex.html")
        self.assertEqual((status, body), (200, b"<!doctype html>player"))
        self.assertIn("default-src 'none'", headers["content-security-policy"])
        self.assertEqual(headers["content-type"], "text/html; charset=utf-8")
        self.assertEqual(s.request("GET", "/zorvex.html", headers={"If-None-Match": headers["etag"]})[0], 304)
        self.assertEqual(s.request("GET", "/zorvex-maker.html")[0], 200)
        status, headers, _ = s.request("GET", "/")
        self.assertEqual((status, headers["location"]), (302, "/zorvex.html"))
        for path in ("/.secret.html", "/notes.sh", "/../zorvex.html", "/pages/zorvex.html", "//zorvex.html"):
            self.assertEqual(s.request("GET", path)[0], 404, path)
        for target in (b"?v", b"*", b"zorvex.html", b"http://x/zorvex.html"):
            self.assertEqual(s.raw(b"GET " + target + b" HTTP/1.1\r\nHost: x\r\n\r\n"), 404, target)
        # CORS: the named origin only; the service's own origin needs none.
        preflight = {"Origin": "https://pages.example", "Access-Control-Request-Method": "POST"}
        status, headers, _ = s.request("OPTIONS", "/v1/intros", headers=preflight)
        self.assertEqual((status, headers["access-control-allow-origin"]), (204, "https://pages.example"))
        status, headers, _ = s.request("OPTIONS", "/v1/intros", headers={**preflight, "Origin": "https://evil.example"})
        self.assertEqual(status, 403)
        self.assertNotIn("access-control-allow-origin", headers)
        status, _, _ = s.request("POST", "/v1/intros", sealed(100),
                                 {"Content-Type": SEALED, "Origin": "https://evil.example"})
        self.assertEqual(status, 403)
        status, _, reply = s.request("POST", "/v1/intros", sealed(100),
                                     {"Content-Type": SEALED, "Origin": f"http://127.0.0.1:{s.port}"})
        self.assertEqual(status, 201)
        id_ = json.loads(reply)["id"]
        status, headers, _ = s.request("GET", "/v1/intros/" + id_, headers={"Origin": "https://evil.example"})
        self.assertEqual(status, 200)
        self.assertNotIn("access-control-allow-origin", headers)
        status, headers, _ = s.request("GET", "/v1/intros/" + id_, headers={"Origin": "https://pages.example"})
        self.assertEqual(headers["access-control-allow-origin"], "https://pages.example")
        self.assertEqual(len(self.rows()), 1)

    def test_sigterm_drains(self):
        s = self.start("--db", "intros.db")
        body = sealed(2000)
        result = {}

        def slow_upload():
            head = (f"POST /v1/intros HTTP/1.1\r\nHost: x\r\nContent-Type: {SEALED}\r\n"
                    f"Content-Length: {len(body)}\r\n\r\n").encode()
            result["status"] = s.raw([head + body[:1000], sent.set, None, body[1000:]], pause=0.8)

        # SIGTERM once the upload's first half is on its way (and a moment
        # for the service to take the connection), however busy the machine.
        sent = threading.Event()
        t = threading.Thread(target=slow_upload)
        t.start()
        self.assertTrue(sent.wait(10))
        time.sleep(0.3)
        s.proc.send_signal(signal.SIGTERM)
        t.join()
        self.assertEqual(result["status"], 201)
        self.assertEqual(s.proc.wait(10), 0)
        self.assertEqual([r[1] for r in self.rows()], [body])


class BadRequestTest(Case):
    """Each bad request with its status (None: dropped unanswered), and
    nothing stored by any of them."""

    def test_table(self):
        s = self.start("--db", "intros.db", "--header-timeout", "1", "--body-timeout", "1")
        kept, token = self.posted(s, b"k" * 100)

        def post(body=b"", length=None, ctype=SEALED, extra=""):
            n = len(body) if length is None else length
            return (f"POST /v1/intros HTTP/1.1\r\nHost: x\r\nContent-Type: {ctype}\r\n"
                    f"Content-Length: {n}\r\n{extra}\r\n").encode() + body

        def get(path, extra=b""):
            return b"GET " + path + b" HTTP/1.1\r\nHost: x\r\n" + extra + b"\r\n"

        cases = [
            ("oversize, from its length alone", post(length=MAX_SEALED + 1), 413),
            ("oversize, chunked", (f"POST /v1/intros HTTP/1.1\r\nHost: x\r\nContent-Type: {SEALED}\r\n"
                                   "Transfer-Encoding: chunked\r\n\r\n").encode()
             + (b"10000\r\n" + b"x" * 0x10000 + b"\r\n") * 7 + b"0\r\n\r\n", 413),
            ("truncated body", post(b"t" * 500, length=1000), None),
            ("too short to be sealed", post(b"s" * 28), 400),
            ("empty", post(b""), 400),
            ("wrong type", post(b"w" * 100, ctype="text/plain"), 415),
            ("form type", post(b"w" * 100, ctype="application/x-www-form-urlencoded"), 415),
            ("wrong method on the list", b"PUT /v1/intros HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405),
            ("GET of the list", get(b"/v1/intros"), 405),
            ("POST to an intro", b"POST /v1/intros/" + kept.encode() + b" HTTP/1.1\r\nHost: x\r\n"
             b"Content-Type: application/octet-stream\r\nContent-Length: 40\r\n\r\n" + b"p" * 40, 405),
            ("id too short", get(b"/v1/intros/abc"), 400),
            ("id with a last character of stray bits", get(b"/v1/intros/" + b"A" * 21 + b"B"), 400),
            ("id with padding", get(b"/v1/intros/" + b"A" * 20 + b"=="), 400),
            ("id with an escaped slash", get(b"/v1/intros/" + b"A" * 19 + b"%2F"), 400),
            ("unknown id", get(b"/v1/intros/" + b"A" * 22), 404),
            ("wrong token", b"DELETE /v1/intros/" + kept.encode() + b" HTTP/1.1\r\nHost: x\r\n"
             b"Authorization: Bearer " + token[::-1].encode() + b"\r\n\r\n", 403),
            ("token of another scheme", b"DELETE /v1/intros/" + kept.encode() + b" HTTP/1.1\r\nHost: x\r\n"
             b"Authorization: Basic " + token.encode() + b"\r\n\r\n", 403),
            ("slow body", [post(b"b" * 10, length=1000), None, b"b" * 990], None),
            ("slow header", [b"POST /v1/intros HTTP/1.1\r\nHost: x\r\n", None, b"\r\n"], None),
            ("header flood, one long header", get(b"/v1/health", b"X-Flood: " + b"f" * 20000 + b"\r\n"), 431),
            ("header flood, many headers", get(b"/v1/health", b"X-F: f\r\n" * 2000), 431),
            ("unknown path", get(b"/nothing/here"), 404),
            ("another version of the API", get(b"/v2/intros/" + b"A" * 22), 404),
            ("non-UTF-8 path", get(b"/v1/intros/\xff\xfe" + b"A" * 20), 400),
            ("non-UTF-8 token", b"DELETE /v1/intros/" + kept.encode() + b" HTTP/1.1\r\nHost: x\r\n"
             b"Authorization: Bearer \xff\xfe\xfd\r\n\r\n", 403),
            ("not HTTP", b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 400),
            ("a bad Content-Length", post(b"x" * 100, length="12x"), 400),
        ]
        for name, data, want in cases:
            with self.subTest(name):
                self.assertEqual(s.raw(data, pause=1.5), want)
        self.assertEqual([(r[0], r[1]) for r in self.rows()], [(kept, b"k" * 100)])
        self.assertEqual(s.request("GET", "/v1/health")[0], 200)


class PgCase(Case):
    def setUp(self):
        super().setUp()
        self.pg = Postgres(self.folder)

    def tearDown(self):
        for s in self.services:
            s.stop()
        self.services = []
        try:
            self.pg.stop()
        except Exception:
            pass
        super().tearDown()


class PostgresTest(PgCase):
    def test_two_processes_one_database(self):
        a = self.start("--postgres", self.pg.conninfo, "--day-cap-mib", "1", name="a")
        b = self.start("--db", "postgresql:///postgres?host=" + self.pg.sock + "&port=5432&user=zorvex",
                       "--day-cap-mib", "1", name="b")
        body = sealed(300 * 1024)
        id_, token = self.posted(a, body)
        self.assertEqual(b.request("GET", "/v1/intros/" + id_)[::2], (200, body))
        self.assertEqual(b.request("DELETE", "/v1/intros/" + id_, headers={"Authorization": "Bearer " + token})[0],
                         204)
        self.assertEqual(a.request("GET", "/v1/intros/" + id_)[0], 404)
        # The day's cap holds across the processes: 300 KiB went in already.
        self.posted(a, sealed(300 * 1024))
        self.posted(b, sealed(300 * 1024))
        self.assertEqual(b.post(sealed(300 * 1024))[0], 507)
        self.assertEqual(a.post(sealed(300 * 1024))[0], 507)
        self.assertEqual(self.pg.query("SELECT count(*) FROM zorvex_intros"), "2")


def uploads_until_killed(case, service, seconds, threads=8):
    """Uploads from several threads until the service is killed; what was
    acknowledged, and everything that was sent."""
    acked, sent, lock = {}, set(), threading.Lock()
    deadline = time.time() + seconds + 5

    def run(seed):
        n = 0
        while time.time() < deadline and n < 2000:
            n += 1
            body = sealed(500 + (n * 997 + seed * 131) % 60000, seed)
            with lock:
                sent.add(body)
            try:
                status, _, reply = service.post(body, timeout=5)
            except OSError:
                return
            if status == 201:
                with lock:
                    acked[json.loads(reply)["id"]] = body

    workers = [threading.Thread(target=run, args=(i,)) for i in range(threads)]
    for w in workers:
        w.start()
    time.sleep(seconds)
    service.proc.send_signal(signal.SIGKILL)
    for w in workers:
        w.join()
    service.stop()
    return acked, sent


class FaultTest(Case):
    def test_kill_during_uploads(self):
        s = self.start("--db", "intros.db", "--posts-per-minute", "0")
        acked, sent = uploads_until_killed(self, s, 1.0)
        self.assertGreater(len(acked), 50)
        again = self.start("--db", "intros.db", name="again")
        for id_, body in acked.items():
            self.assertEqual(again.request("GET", "/v1/intros/" + id_)[::2], (200, body))
        rows = self.rows()
        # Nothing half-written: every row is whole and is a body that was sent.
        self.assertTrue(all(size == len(body) and body in sent for _, body, size in rows))
        print(f"kill -9 during uploads (SQLite): {len(acked)} acknowledged, all read back; "
              f"{len(rows)} stored", file=sys.stderr)

    def test_disk_full(self):
        limit = 3 * 1024 * 1024

        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        s = self.start("--db", "intros.db", "--posts-per-minute", "0", preexec=small_files)
        acked, refused = {}, []
        for n in range(100):
            body = sealed(100 * 1024, n)
            status, _, reply = s.post(body)
            if status == 201:
                acked[json.loads(reply)["id"]] = body
            else:
                refused.append((status, json.loads(reply)["error"]))
                if len(refused) == 3:
                    break
        self.assertGreater(len(acked), 5)
        self.assertEqual(refused, [(507, "the service's storage is full")] * 3)
        self.assertIn("File too large", s.log_text())
        for id_, body in acked.items():
            self.assertEqual(s.request("GET", "/v1/intros/" + id_)[::2], (200, body))
        self.assertEqual(s.stop(), 0)
        again = self.start("--db", "intros.db", name="again")
        for id_, body in acked.items():
            self.assertEqual(again.request("GET", "/v1/intros/" + id_)[::2], (200, body))
        self.posted(again, sealed(1000))
        print(f"disk full (file size limit {limit} bytes): {len(acked)} acknowledged, all read back; "
              f"then 507", file=sys.stderr)


class PostgresFaultTest(PgCase):
    def test_database_stopped_under_load(self):
        s = self.start("--postgres", self.pg.conninfo, "--posts-per-minute", "0")
        acked, statuses, stop = {}, [], threading.Event()

        def load():
            while not stop.is_set() and len(statuses) < 5000:
                body = sealed(2000)
                try:
                    status, _, reply = s.post(body, timeout=5)
                except OSError:
                    status = None
                statuses.append(status)
                if status == 201:
                    acked[json.loads(reply)["id"]] = body
                time.sleep(0.005)

        t = threading.Thread(target=load)
        t.start()
        time.sleep(0.5)
        self.pg.stop()
        time.sleep(0.5)
        down = len(statuses)
        status, headers, _ = s.post(sealed(100))
        self.assertEqual(status, 503)
        self.assertIn("retry-after", headers)
        self.assertEqual(s.request("GET", "/v1/health")[0], 503)
        self.pg.start()
        time.sleep(1.0)
        stop.set()
        t.join()
        after = statuses[down:]
        self.assertIn(503, statuses)
        self.assertEqual(after[-5:], [201] * 5)
        self.assertTrue(set(statuses) <= {201, 503}, set(statuses))
        for id_, body in acked.items():
            self.assertEqual(s.request("GET", "/v1/intros/" + id_)[::2], (200, body))
        print(f"database stopped under load: {len(statuses)} uploads, {statuses.count(201)} acknowledged "
              f"and read back, {statuses.count(503)} answered 503", file=sys.stderr)

    def test_kill_during_uploads(self):
        s = self.start("--postgres", self.pg.conninfo, "--posts-per-minute", "0")
        acked, sent = uploads_until_killed(self, s, 1.0)
        self.assertGreater(len(acked), 50)
        again = self.start("--postgres", self.pg.conninfo, name="again")
        for id_, body in acked.items():
            self.assertEqual(again.request("GET", "/v1/intros/" + id_)[::2], (200, body))
        bad = self.pg.query("SELECT count(*) FROM zorvex_intros WHERE size <> length(body)")
        self.assertEqual(bad, "0")
        print(f"kill -9 during uploads (PostgreSQL): {len(acked)} acknowledged, all read back", file=sys.stderr)


class PackTest(Case):
    """zorvex-pack --share: the intro sealed so that the link's key opens
    exactly the blocks --link carries, its QR code, its delete token."""

    def pack(self, *args):
        pack = os.path.join(os.path.dirname(BINARY), "zorvex-pack")
        return subprocess.run([pack, *args], capture_output=True, text=True, cwd=self.folder, timeout=60)

    def test_short_link(self):
        from cryptography.hazmat.primitives.ciphers.aead import AESGCM

        s = self.start("--db", "intros.db")
        service = f"http://127.0.0.1:{s.port}"
        run = self.pack("--share", service + "/", "--qr", "link.png")
        self.assertEqual(run.returncode, 0, run.stderr)
        m = re.fullmatch(re.escape(service) + r"/zorvex\.html#s=([A-Za-z0-9_-]{22})\.([A-Za-z0-9_-]{22})\n", run.stdout)
        self.assertTrue(m, run.stdout)
        # Under 100 characters with a usual host name.
        self.assertLess(len("https://zorvex.example.org/zorvex.html#s=") + 45, 100)
        id_, key = m.groups()
        status, _, sealed_bytes = s.request("GET", "/v1/intros/" + id_)
        self.assertEqual(status, 200)
        opened = AESGCM(base64.urlsafe_b64decode(key + "==")).decrypt(sealed_bytes[:12], sealed_bytes[12:], None)
        long_link = self.pack("--link", "https://x.example/zorvex.html").stdout.strip()
        # The long link's value is its version mark, then the blocks and
        # their CRC-32 in base64url.
        value = long_link.split("#intro=", 1)[1]
        self.assertTrue(value.startswith("1."), value[:8])
        checked = base64.urlsafe_b64decode(value[2:] + "=" * (-len(value[2:]) % 4))
        self.assertEqual(opened, checked[:-4])
        if shutil.which("zbarimg"):
            decoded = subprocess.run(["zbarimg", "-q", "--raw", os.path.join(self.folder, "link.png")],
                                     capture_output=True, text=True).stdout
            self.assertEqual(decoded.strip(), run.stdout.strip())
        token = re.search(r"Bearer ([A-Za-z0-9_-]+)", run.stderr).group(1)
        self.assertEqual(s.request("DELETE", "/v1/intros/" + id_, headers={"Authorization": "Bearer " + token})[0], 204)
        # The page elsewhere: --link names it.
        run = self.pack("--share", service, "--link", "https://pages.example/z/zorvex.html")
        self.assertTrue(run.stdout.startswith("https://pages.example/z/zorvex.html#s="), run.stdout)

    def test_failures(self):
        s = self.start("--db", "intros.db")
        port = s.port
        s.stop()
        run = self.pack("--share", f"http://127.0.0.1:{port}", "--qr", "link.png")
        self.assertEqual((run.returncode, run.stdout), (1, ""))
        self.assertIn("cannot reach the share service", run.stderr)
        self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "link.png")))
        self.assertEqual(self.pack("--qr", "q.png").returncode, 2)
        self.assertEqual(self.pack("--share", "ftp://x").returncode, 2)
        run = self.pack("--link", "https://x.example/zorvex.html", "--qr", "long.png")
        self.assertEqual(run.returncode, 1)
        self.assertIn("too long for a QR code", run.stderr)


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main()
