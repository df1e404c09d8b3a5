#!/usr/bin/python3
"""Web sessions through pgbouncer: the real `quendrix --web` on loopback, its catalogue
behind the pooler that tools/with-pgbouncer starts, and one WebSocket client of this
script's own per session, typing movies into the Add Movie page as a person would. Every
add lands once, and the server connections in use never exceed the pool.

Usage: PoolTest.py QUENDRIX_BINARY SESSIONS ADDS_PER_SESSION

Every wait is for something the server sends or the catalogue holds; nothing sleeps in
their place.
"""
import base64
import http.client
import json
import os
import re
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

WAIT = 120  # seconds before a condition counts as never met


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


class Direct:
    """The PostgreSQL server itself, past the pooler, read through psql."""

    def __init__(self):
        self.port = os.environ["QUENDRIX_TEST_PG_SERVER"].rsplit(":", 1)[1]
        self.user = os.environ["QUENDRIX_TEST_PG_USER"]
        self.password = os.environ["QUENDRIX_TEST_PG_PASSWORD"]

    def psql(self, sql):
        env = dict(os.environ, PGPASSWORD=self.password)
        env.pop("PGOPTIONS", None)
        done = subprocess.run(["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h",
                               "127.0.0.1", "-p", self.port, "-U", self.user, "-d", "test",
                               "-c", sql], env=env, capture_output=True, text=True, timeout=WAIT)
        if done.returncode != 0:
            fail("psql: " + done.stderr)
        return done.stdout.splitlines()

    def server_connections(self):
        """The backends the test role holds, besides this query's own."""
        return int(self.psql("SELECT count(*) FROM pg_stat_activity WHERE usename = "
                             "current_user AND backend_type = 'client backend' AND "
                             "pid <> pg_backend_pid()")[0])


class WebServer:
    def __init__(self, binary, sessions):
        self.dir = tempfile.TemporaryDirectory(prefix="quendrix-pool-")
        env = dict(os.environ)
        env.update({
            "HOME": self.dir.name,
            "XDG_CONFIG_HOME": os.path.join(self.dir.name, "config"),
            "XDG_STATE_HOME": os.path.join(self.dir.name, "state"),
            "QUENDRIX_SERVER": os.environ["QUENDRIX_TEST_PGBOUNCER_SERVER"],
            "QUENDRIX_USER": os.environ["QUENDRIX_TEST_PG_USER"],
            "QUENDRIX_PASSWORD": os.environ["QUENDRIX_TEST_PG_PASSWORD"],
        })
        # pgbouncer takes no startup options; a pooled catalogue is used without them.
        env.pop("PGOPTIONS", None)
        self.proc = subprocess.Popen([binary, "--web=127.0.0.1:0",
                                      "--max-sessions=%d" % sessions], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        for line in self.proc.stdout:
            found = re.search(r"(https?)://127\.0\.0\.1:(\d+)/\?t=([0-9a-f]{32})", line)
            if found:
                if found.group(1) != "http":
                    fail("the server on loopback serves TLS: " + line)
                self.port, token = int(found.group(2)), found.group(3)
                break
        else:
            fail("the server printed no address: " + self.proc.stderr.read())
        # The page's own road in: the token for the cookie the server sets.
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=WAIT)
        connection.request("GET", "/?t=" + token)
        response = connection.getresponse()
        response.read()
        cookies = [value.split(";", 1)[0] for name, value in response.getheaders()
                   if name.lower() == "set-cookie"]
        connection.close()
        if not cookies:
            fail("the server set no cookie")
        self.cookie = "; ".join(cookies)
        self.origin = "http://127.0.0.1:%d" % self.port

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=WAIT)

    def log(self):
        path = os.path.join(self.dir.name, "state", "quendrix", "diagnostics.log")
        if not os.path.exists(path):
            return ""
        with open(path, encoding="utf-8", errors="replace") as log:
            return log.read()


class Page:
    """One session's WebSocket, speaking as the page does."""

    def __init__(self, server):
        self.sock = socket.create_connection(("127.0.0.1", server.port), timeout=WAIT)
        key = base64.b64encode(os.urandom(16)).decode()
        lines = ["GET /ws HTTP/1.1", "Host: 127.0.0.1:%d" % server.port, "Upgrade: websocket",
                 "Connection: Upgrade", "Sec-WebSocket-Key: " + key,
                 "Sec-WebSocket-Version: 13", "Origin: " + server.origin,
                 "Cookie: " + server.cookie]
        self.sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                fail("the server closed the WebSocket handshake")
            head += chunk
        if not head.startswith(b"HTTP/1.1 101"):
            fail("no WebSocket: " + head.split(b"\r\n")[0].decode())
        self.data = head.split(b"\r\n\r\n", 1)[1]

    def send(self, message):
        payload = json.dumps(message).encode()
        mask = os.urandom(4)
        n = len(payload)
        header = bytes([0x81])
        header += bytes([0x80 | n]) if n < 126 else bytes([0x80 | 126]) + struct.pack(">H", n)
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def key(self, name, mods=0):
        self.send({"t": "key", "k": name, "m": mods})

    def text(self, s):
        self.send({"t": "text", "s": s})

    def frame(self):
        """The next text frame's payload, or None when the server closed."""
        while True:
            while len(self.data) < 2:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return None
                self.data += chunk
            opcode, n, at = self.data[0] & 0x0F, self.data[1] & 0x7F, 2
            if n == 126:
                n, at = struct.unpack(">H", self.data[2:4])[0], 4
            elif n == 127:
                n, at = struct.unpack(">Q", self.data[2:10])[0], 10
            while len(self.data) < at + n:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return None
                self.data += chunk
            payload, self.data = self.data[at:at + n], self.data[at + n:]
            if opcode == 8:
                return None
            if opcode == 1:
                return payload.decode("utf-8", "replace")

    def until(self, wanted):
        """Reads frames until one holds `wanted`; False when the session ended first."""
        while True:
            payload = self.frame()
            if payload is None:
                return False
            if wanted in payload:
                return True

    def close(self):
        self.sock.close()


SHIFT, ALT = 1, 2


def run_session(server, number, adds, results):
    """Adds `adds` movies on the Add Movie page; answers the titles that beeped as added."""
    landed = []
    try:
        page = Page(server)
        if not page.until('"t"'):
            results[number] = (landed, "the session ended before it drew")
            return
        page.key("3", ALT)  # the Add Movie page; its title field has the focus
        for add in range(adds):
            title = "Pooled %02d-%d" % (number, add)
            if add > 0:
                for _ in range(5):  # from the Add Movie button back to the title
                    page.key("Tab", SHIFT)
            page.text(title)
            for value in ("1", "30", "7.5", "Typed in session %d" % number):
                page.key("Tab")
                page.text(value)
            page.key("Tab")  # the Add Movie button
            page.key("Enter")
            if not page.until('"beep"'):
                results[number] = (landed, "the session ended during add %d" % add)
                return
            landed.append(title)
        page.close()
        results[number] = (landed, None)
    except (OSError, socket.timeout) as error:
        results[number] = (landed, "session %d: %s" % (number, error))


def main():
    binary, sessions, adds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    direct = Direct()
    server = WebServer(binary, sessions)
    busiest = [0]
    done = threading.Event()

    def watch():
        while not done.is_set():
            busiest[0] = max(busiest[0], direct.server_connections())
            done.wait(0.2)

    watcher = threading.Thread(target=watch)
    watcher.start()
    results = {}
    started = time.monotonic()
    threads = [threading.Thread(target=run_session, args=(server, n, adds, results))
               for n in range(sessions)]
    try:
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    finally:
        done.set()
        watcher.join()
        server.stop()
    took = time.monotonic() - started

    problems = [why for _, why in results.values() if why]
    if problems:
        fail("; ".join(problems[:5]) + "\n" + server.log()[-4000:])
    reported = [title for landed, _ in results.values() for title in landed]
    titles = direct.psql("SELECT sTitle FROM Video")
    counts = {}
    for title in titles:
        counts[title] = counts.get(title, 0) + 1
    twice = [t for t, n in counts.items() if n != 1]
    missing = [t for t in reported if t not in counts]
    stray = [t for t in counts if t not in reported]
    if len(reported) != sessions * adds or twice or missing or stray:
        fail("reported %d of %d adds; twice: %s; missing: %s; from nowhere: %s"
             % (len(reported), sessions * adds, twice[:5], missing[:5], stray[:5]))
    pool = int(os.environ.get("QUENDRIX_PGBOUNCER_POOL_SIZE", "8"))
    if busiest[0] > pool:
        fail("%d server connections in use, more than the pool's %d" % (busiest[0], pool))
    print("%s mode: %d web sessions, %d adds confirmed, %d rows; at most %d server connections "
          "in use (pool of %d); %.1f s" % (os.environ.get("QUENDRIX_PGBOUNCER_POOL_MODE",
                                                          "transaction"),
                                           sessions, len(reported), len(titles), busiest[0],
                                           pool, took), flush=True)


if __name__ == "__main__":
    main()
