"""The pieces the share service's tests and benchmarks use: zorvex-share as
a real process on 127.0.0.1 (port chosen by the system), a throw-away
PostgreSQL cluster run as an unprivileged user, and a small HTTP client.
"""
import http.client
import os
import pwd
import shutil
import signal
import socket
import subprocess
import tempfile
import time

PG_BIN = "/usr/lib/postgresql/15/bin"
MAX_SEALED = 128 * 1024 + 256 * 1024 + 28


class Share:
    """One zorvex-share process; stopped (SIGTERM, then SIGKILL) by stop()."""

    def __init__(self, binary, args, folder, name="share", preexec=None):
        self.log_path = os.path.join(folder, name + ".log")
        self.log = open(self.log_path, "w+b")
        self.proc = subprocess.Popen([binary, "--listen", "127.0.0.1:0", *args], cwd=folder, stdout=self.log,
                                     stderr=self.log, preexec_fn=preexec)
        deadline = time.time() + 10
        self.port = None
        while time.time() < deadline and self.port is None:
            with open(self.log_path, "rb") as f:
                for line in f:
                    if line.startswith(b"zorvex-share: listening on http://127.0.0.1:"):
                        self.port = int(line.rsplit(b":", 1)[1])
            if self.proc.poll() is not None:
                break
            time.sleep(0.02)
        if self.port is None:
            self.stop()
            raise RuntimeError("zorvex-share did not start: " + open(self.log_path, errors="replace").read())

    def request(self, method, path, body=None, headers=None, timeout=10):
        """(status, headers as a dict of lower-case names, body)."""
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            c.request(method, path, body=body, headers=headers or {})
            r = c.getresponse()
            return r.status, {k.lower(): v for k, v in r.getheaders()}, r.read()
        finally:
            c.close()

    def post(self, body, **kw):
        return self.request("POST", "/v1/intros", body, {"Content-Type": "application/octet-stream"}, **kw)

    def raw(self, data, wait=5.0, pause=None):
        """Sends bytes as they are; the status line's code, or None when the
        service closed the connection without one."""
        s = socket.create_connection(("127.0.0.1", self.port), timeout=wait)
        try:
            for part in data if isinstance(data, list) else [data]:
                if part is None:
                    time.sleep(pause)
                    continue
                if callable(part):  # a step of the caller's between the parts
                    part()
                    continue
                try:
                    s.sendall(part)
                except OSError:
                    break
            got = b""
            try:
                while b"\r\n" not in got:
                    chunk = s.recv(4096)
                    if not chunk:
                        break
                    got += chunk
            except (socket.timeout, ConnectionResetError):
                pass
            if not got.startswith(b"HTTP/1."):
                return None
            return int(got.split(b" ", 2)[1])
        finally:
            s.close()

    def stop(self, sig=signal.SIGTERM, timeout=10):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()
        return self.proc.returncode

    def log_text(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()


class Postgres:
    """A cluster in a temporary folder on a unix socket of its own, run by
    `nobody` when the tests run as root (the server refuses root)."""

    def __init__(self, folder):
        self.folder = folder
        self.data = os.path.join(folder, "pg")
        self.sock = os.path.join(folder, "sock")
        os.mkdir(self.sock)
        self.prefix = []
        if os.getuid() == 0:
            user = pwd.getpwnam("nobody")
            os.chmod(folder, 0o755)
            os.chown(self.sock, user.pw_uid, user.pw_gid)
            os.makedirs(self.data)
            os.chown(self.data, user.pw_uid, user.pw_gid)
            self.prefix = ["setpriv", "--reuid", str(user.pw_uid), "--regid", str(user.pw_gid), "--clear-groups"]
        self.run("initdb", "-D", self.data, "-A", "trust", "-U", "zorvex", "--no-sync", "-E", "UTF8")
        self.start()

    def run(self, tool, *args):
        subprocess.run([*self.prefix, os.path.join(PG_BIN, tool), *args], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, cwd="/")

    def start(self):
        self.run("pg_ctl", "-D", self.data, "-w", "-l", os.path.join(self.sock, "server.log"), "-o",
                 f"-k {self.sock} -c listen_addresses='' -p 5432", "start")

    def stop(self):
        self.run("pg_ctl", "-D", self.data, "-w", "-m", "fast", "stop")

    @property
    def conninfo(self):
        return f"host={self.sock} port=5432 dbname=postgres user=zorvex"

    def query(self, sql):
        out = subprocess.run(["psql", "-X", "-At", "-d", self.conninfo, "-c", sql], check=True,
                             capture_output=True, text=True).stdout
        return out.strip()


def temp_folder():
    return tempfile.mkdtemp(prefix="zorvex-share-")


def remove_folder(folder):
    if os.environ.get("ZORVEX_KEEP_TEMP") != "1":
        shutil.rmtree(folder, ignore_errors=True)
