#!/usr/bin/python3
"""The web front-end's figures, against the real server on loopback (not a test: it
prints numbers and checks nothing but that every add landed once).

    bench/web/web_bench.py BUILD/app/quendrix [--keys N] [--sessions N] [--adds N]

1. Key to screen: a catalogue of 1,000 movies on SQLite; one session on the Add Movie
   page with the title focused; each character is sent as the page sends it and timed
   until the changed scene comes back. Median, p90, and bytes received per key.
2. With QUENDRIX_TEST_PG_SERVER/USER/PASSWORD (tools/with-postgres): that many sessions
   add movies at once on one PostgreSQL catalogue; every add must land exactly once.
   The resident memory of each session's program is read from /proc meanwhile.
"""
import argparse
import base64
import http.client
import json
import os
import re
import socket
import sqlite3
import statistics
import struct
import subprocess
import tempfile
import threading
import time


def start_server(binary, env, extra=()):
    proc = subprocess.Popen([binary, "--web=127.0.0.1:0", *extra], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    for line in proc.stdout:
        m = re.search(r"http://127\.0\.0\.1:(\d+)/\?t=([0-9a-f]{32})", line)
        if m:
            return proc, int(m.group(1)), m.group(2)
    raise SystemExit("the server printed no address")


class Client:
    """A page of our own: a WebSocket and the scene the program has sent."""

    def __init__(self, port, token):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        key = base64.b64encode(os.urandom(16)).decode()
        head = ("GET /ws HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n"
                "Origin: http://127.0.0.1:%d\r\nCookie: quendrix=%s\r\n\r\n") % (port, key, port, token)
        self.sock.sendall(head.encode())
        data = b""
        while b"\r\n\r\n" not in data:
            data += self.sock.recv(4096)
        if b" 101 " not in data.split(b"\r\n")[0]:
            raise SystemExit("socket refused: " + data.split(b"\r\n")[0].decode())
        self.buf = data.split(b"\r\n\r\n", 1)[1]
        self.nodes, self.received = {}, 0

    def send(self, message):
        payload = json.dumps(message).encode()
        mask = os.urandom(4)
        n = len(payload)
        header = bytes([0x81]) + (bytes([0x80 | n]) if n < 126 else bytes([0x80 | 126]) + struct.pack(">H", n))
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def _need(self, n):
        while len(self.buf) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError
            self.buf += chunk

    def receive(self):
        self._need(2)
        n, at = self.buf[1] & 0x7F, 2
        if n == 126:
            self._need(4)
            n, at = struct.unpack(">H", self.buf[2:4])[0], 4
        elif n == 127:
            self._need(10)
            n, at = struct.unpack(">Q", self.buf[2:10])[0], 10
        self._need(at + n)
        opcode = self.buf[0] & 0x0F
        payload, self.buf = self.buf[at:at + n], self.buf[at + n:]
        self.received += at + n
        if opcode == 8:
            raise EOFError("the server closed the socket")
        if opcode != 1:
            return {}  # the server's keep-alive pings; the kernel's socket answers nothing
        message = json.loads(payload)
        if message.get("t") == "scene":
            if message.get("full"):
                self.nodes = {}
            for node in message.get("set", []):
                self.nodes[node["id"]] = node
            for gone in message.get("del", []):
                self.nodes.pop(gone, None)
        return message

    def until(self, condition, what="the screen"):
        deadline = time.monotonic() + 30
        while not condition():
            if time.monotonic() > deadline:
                raise TimeoutError("waited too long for " + what)
            self.receive()

    def find(self, kind, text=None, label=None):
        for n in self.nodes.values():
            if n["k"] == kind and (text is None or n.get("tx") == text):
                return n
        return None

    def tap_rect(self, r):
        x, y = r[0] + r[2] // 2, r[1] + r[3] // 2
        self.send({"t": "down", "x": x, "y": y, "b": 0})
        self.send({"t": "up", "x": x, "y": y, "b": 0})

    def tab(self, name):
        self.until(lambda: self.find("tabs"))
        tabs = self.find("tabs")
        part = tabs["pt"][tabs["it"].index(name)]
        self.tap_rect([tabs["r"][0] + part[0], tabs["r"][1] + part[1], part[2], part[3]])
        self.until(lambda: self.find("page", name))

    def title_edit(self):
        page = self.find("page", "Add Movie")
        edits = [n for n in self.nodes.values() if n["k"] == "edit" and n.get("p") == page["id"]]
        return min(edits, key=lambda n: (n["r"][1], n["r"][0]))

    def focus_title(self):
        self.tap_rect(self.title_edit()["r"])
        self.until(lambda: self.title_edit().get("f"), "the title focused")


def catalogue_env(base):
    env = dict(os.environ)
    env.update({"HOME": base, "XDG_CONFIG_HOME": base + "/config", "XDG_STATE_HOME": base + "/state"})
    return env


def key_to_screen(binary, keys):
    with tempfile.TemporaryDirectory() as base:
        data = os.path.join(base, "data")
        os.makedirs(data)
        with sqlite3.connect(os.path.join(data, "test.db")) as db:
            db.execute("CREATE TABLE Video (sTitle nvarchar(255), sDesc ntext, nHour int, "
                       "nMinute int, fRating float)")
            db.executemany("INSERT INTO Video VALUES (?, '', 1, 30, 5.0)",
                           [("Movie %04d" % i,) for i in range(1000)])
        env = catalogue_env(base)
        env["QUENDRIX_SERVER"] = "sqlite:" + data
        proc, port, token = start_server(binary, env)
        try:
            c = Client(port, token)
            c.tab("Add Movie")
            c.focus_title()
            times, sizes = [], []
            for i in range(keys):
                before = c.received
                expected = "x" * (i + 1)
                start = time.perf_counter()
                c.send({"t": "text", "s": "x"})
                c.until(lambda: c.title_edit().get("tx") == expected)
                times.append((time.perf_counter() - start) * 1000)
                sizes.append(c.received - before)
            times.sort()
            print("key to screen over %d keys: median %.2f ms, p90 %.2f ms; %.0f bytes per key "
                  "(max %d)" % (keys, statistics.median(times), times[int(len(times) * 0.9)],
                                statistics.mean(sizes), max(sizes)))
        finally:
            proc.terminate()
            proc.wait()


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def children(pid):
    out = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout
    return [int(p) for p in out.split()]


def many_sessions(binary, sessions, adds):
    server = os.environ["QUENDRIX_TEST_PG_SERVER"]
    psql_env = dict(os.environ, PGPASSWORD=os.environ["QUENDRIX_TEST_PG_PASSWORD"])
    port = server.rsplit(":", 1)[1]
    psql = ["psql", "-h", "127.0.0.1", "-p", port, "-U", os.environ["QUENDRIX_TEST_PG_USER"],
            "-d", "test", "-tAc"]
    prefix = "bench-%d-" % os.getpid()
    with tempfile.TemporaryDirectory() as base:
        env = catalogue_env(base)
        env.update({"QUENDRIX_SERVER": server, "QUENDRIX_USER": os.environ["QUENDRIX_TEST_PG_USER"],
                    "QUENDRIX_PASSWORD": os.environ["QUENDRIX_TEST_PG_PASSWORD"]})
        proc, wport, token = start_server(binary, env, ["--max-sessions=%d" % sessions])
        errors, rss = [], []
        try:
            clients = [Client(wport, token) for _ in range(sessions)]

            def work(i, c):
                try:
                    c.tab("Add Movie")
                    for j in range(adds):
                        c.focus_title()
                        title = "%s%02d-%03d" % (prefix, i, j)
                        c.send({"t": "text", "s": title})
                        c.until(lambda: c.title_edit().get("tx") == title, "the title typed")
                        button = c.find("button", "Add Movie")
                        c.tap_rect(button["r"])
                        c.until(lambda: not c.title_edit().get("tx"), "the form cleared")
                except Exception as e:  # reported below
                    errors.append("session %d: %r" % (i, e))

            threads = [threading.Thread(target=work, args=(i, c)) for i, c in enumerate(clients)]
            start = time.perf_counter()
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            elapsed = time.perf_counter() - start
            rss = [rss_kib(p) for p in children(proc.pid)]
        finally:
            proc.terminate()
            proc.wait()
        rows = subprocess.run(psql + ["SELECT sTitle FROM Video WHERE sTitle LIKE '%s%%'" % prefix],
                              env=psql_env, capture_output=True, text=True).stdout.split()
        subprocess.run(psql + ["DELETE FROM Video WHERE sTitle LIKE '%s%%'" % prefix], env=psql_env,
                       capture_output=True)
        expected = sessions * adds
        print("%d sessions adding %d movies each on PostgreSQL: %d rows landed (%d distinct, "
              "%d expected) in %.1f s; %s" % (sessions, adds, len(rows), len(set(rows)), expected,
                                             elapsed, "; ".join(errors) or "no errors"))
        if rss:
            print("resident memory per session: median %.1f MiB, max %.1f MiB (%d programs)" % (
                statistics.median(rss) / 1024, max(rss) / 1024, len(rss)))
        if len(rows) != expected or len(set(rows)) != expected or errors:
            raise SystemExit("not every add landed exactly once")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--keys", type=int, default=200)
    parser.add_argument("--sessions", type=int, default=32)
    parser.add_argument("--adds", type=int, default=5)
    args = parser.parse_args()
    key_to_screen(args.binary, args.keys)
    if os.environ.get("QUENDRIX_TEST_PG_SERVER"):
        many_sessions(args.binary, args.sessions, args.adds)
    else:
        print("(no PostgreSQL: run under tools/with-postgres for the 32-session figures)")
