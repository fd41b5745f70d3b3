#!/usr/bin/env python3
"""The share service under load, side by side in one run: GET and POST of
32 KiB sealed intros at 1, 64 and 256 connections with SQLite and with
PostgreSQL, and one process against two on PostgreSQL. Debian's wrk drives
it (for two processes, one wrk each, run at once, half the connections
each); every run is bounded in time. Each service and the database are
started and stopped here, on 127.0.0.1.

Usage: bench/share_bench.py BUILD_DIR [SECONDS]
"""
import asyncio
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "share"))
from share_fixture import Postgres, Share, remove_folder, temp_folder  # noqa: E402

BODY_BYTES = 32 * 1024
GET_IDS = 2000
TARGET = {"GET": 10000, "POST": 1000}


def write_scripts(folder, ids):
    post = os.path.join(folder, "post.lua")
    with open(post, "w") as f:
        f.write('wrk.method = "POST"\nwrk.path = "/v1/intros"\n'
                'wrk.headers["Content-Type"] = "application/octet-stream"\n'
                f'wrk.body = string.rep("s", {BODY_BYTES})\n')
    get = os.path.join(folder, "get.lua")
    with open(get, "w") as f:
        f.write("ids = {" + ",".join(f'"{i}"' for i in ids) + "}\n"
                "n = 0\n"
                "request = function()\n"
                "  n = n + 1\n"
                '  return wrk.format("GET", "/v1/intros/" .. ids[n % #ids + 1])\n'
                "end\n")
    return {"GET": get, "POST": post}


def wrk(port, script, connections, seconds):
    threads = min(connections, 4)
    out = subprocess.run(["wrk", "-t", str(threads), "-c", str(connections), "-d", f"{seconds}s", "--latency",
                          "--timeout", "5s", "-s", script, f"http://127.0.0.1:{port}"],
                         capture_output=True, text=True, timeout=seconds + 30).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    bad = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    errors = re.search(r"Socket errors: (.*)", out)

    def percentile(p):
        m = re.search(rf"^\s+{p}%\s+([\d.]+)(us|ms|s)\s*$", out, re.M)
        value, unit = float(m.group(1)), m.group(2)
        return value / 1000 if unit == "us" else value * 1000 if unit == "s" else value

    return {"rate": rate, "p50": percentile(50), "p99": percentile(99), "non2xx": int(bad.group(1)) if bad else 0,
            "errors": errors.group(1) if errors else ""}


def paced_posts(port, rate, connections, seconds):
    """POSTs at a steady `rate` a second over `connections`, each request's
    time counted from when it was due (so a slow answer also delays the
    ones queued behind it): wrk measures how fast the service can go, this
    how it answers at a given load. Bounded by `seconds`."""
    body = os.urandom(BODY_BYTES)
    request = (f"POST /v1/intros HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
               f"Content-Length: {len(body)}\r\n\r\n").encode() + body
    times, statuses = [], []

    async def one(i, start, end):
        reader, writer = await asyncio.open_connection("127.0.0.1", port)
        interval = connections / rate
        due = start + i * interval / connections
        loop = asyncio.get_running_loop()
        while due < end:
            if due > loop.time():
                await asyncio.sleep(due - loop.time())
            writer.write(request)
            await writer.drain()
            head = await reader.readuntil(b"\r\n\r\n")
            length = int(re.search(rb"Content-Length: (\d+)", head).group(1))
            await reader.readexactly(length)
            times.append(loop.time() - due)
            statuses.append(int(head.split(b" ", 2)[1]))
            due += interval
        writer.close()

    async def run():
        loop = asyncio.get_running_loop()
        start = loop.time() + 0.2
        await asyncio.wait_for(asyncio.gather(*(one(i, start, start + seconds) for i in range(connections))),
                               seconds + 30)

    asyncio.run(run())
    times.sort()
    return {"rate": len(times) / seconds, "p50": times[len(times) // 2] * 1000,
            "p99": times[int(len(times) * 0.99)] * 1000, "non2xx": sum(1 for s in statuses if s != 201),
            "errors": ""}


def seed(service):
    ids = []
    for _ in range(GET_IDS):
        status, _, reply = service.post(os.urandom(BODY_BYTES))
        assert status == 201, reply
        ids.append(json.loads(reply)["id"])
    return ids


def main():
    build = os.path.abspath(sys.argv[1])
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    binary = os.path.join(build, "zorvex-share")
    folder = temp_folder()
    common = ["--posts-per-minute", "0", "--day-cap-mib", "1000000", "--max-connections", "10000"]
    rows = []
    pg = None
    services = []
    try:
        sqlite = Share(binary, ["--db", "intros.db", *common], folder, "sqlite")
        services.append(sqlite)
        pg = Postgres(folder)
        pg_a = Share(binary, ["--postgres", pg.conninfo, *common], folder, "pg-a")
        pg_b = Share(binary, ["--postgres", pg.conninfo, *common], folder, "pg-b")
        services += [pg_a, pg_b]
        scripts = {"sqlite": write_scripts(os.path.join(folder), seed(sqlite))}
        pg_folder = os.path.join(folder, "pgscripts")
        os.mkdir(pg_folder)
        scripts["pg"] = write_scripts(pg_folder, seed(pg_a))
        for store, ports in (("SQLite", [sqlite.port]), ("PostgreSQL", [pg_a.port]),
                             ("PostgreSQL, 2 processes", [pg_a.port, pg_b.port])):
            for method in ("GET", "POST"):
                for connections in (1, 64, 256):
                    if len(ports) == 2 and connections == 1:
                        continue
                    script = scripts["sqlite" if store == "SQLite" else "pg"][method]
                    share = connections // len(ports)
                    procs = [subprocess.Popen([sys.executable, __file__, "--one", str(p), script, str(share),
                                               str(seconds)], stdout=subprocess.PIPE, text=True) for p in ports]
                    results = [json.loads(p.communicate()[0]) for p in procs]
                    row = {"store": store, "method": method, "connections": connections,
                           "rate": sum(r["rate"] for r in results), "p50": max(r["p50"] for r in results),
                           "p99": max(r["p99"] for r in results), "non2xx": sum(r["non2xx"] for r in results),
                           "errors": "; ".join(r["errors"] for r in results if r["errors"])}
                    rows.append(row)
                    print(f"{store:24} {method:4} {connections:4} connections: {row['rate']:9.0f}/s  "
                          f"p50 {row['p50']:7.2f} ms  p99 {row['p99']:7.2f} ms"
                          + (f"  non-2xx {row['non2xx']}" if row["non2xx"] else "")
                          + (f"  socket errors {row['errors']}" if row["errors"] else ""), flush=True)
        for store, port in (("SQLite", sqlite.port), ("PostgreSQL", pg_a.port)):
            r = paced_posts(port, TARGET["POST"], 64, seconds)
            rows.append({"store": store, "method": "POST at a steady 1,000/s", "connections": 64, **r})
            print(f"{store:24} POST at a steady 1,000/s, 64 connections: {r['rate']:7.0f}/s  p50 {r['p50']:7.2f} ms  "
                  f"p99 {r['p99']:7.2f} ms" + (f"  non-2xx {r['non2xx']}" if r["non2xx"] else ""), flush=True)
    finally:
        for s in services:
            s.stop()
        if pg:
            pg.stop()
        remove_folder(folder)
    print("\n| store | method | connections | requests/s | p50 ms | p99 ms |\n| --- | --- | ---: | ---: | ---: | ---: |")
    for r in rows:
        print(f"| {r['store']} | {r['method']} | {r['connections']} | {r['rate']:,.0f} | {r['p50']:.2f} | "
              f"{r['p99']:.2f} |")
    for r in rows:
        if r["store"] == "SQLite" and r["connections"] == 64:
            want = TARGET["GET" if r["method"] == "GET" else "POST"]
            met = r["rate"] >= want * 0.98 and r["p99"] < 20 and not r["non2xx"]
            print(f"target SQLite {r['method']} at 64 connections: >= {want}/s with p99 < 20 ms: "
                  + ("met" if met else "MISSED"))


if __name__ == "__main__":
    if sys.argv[1] == "--one":
        port, script, connections, seconds = sys.argv[2:6]
        print(json.dumps(wrk(int(port), script, int(connections), int(seconds))))
    else:
        main()
