"""One `quendrix --web` on loopback, WebSocket clients that speak as its page does (for
tests that drive many sessions without a browser), and the catalogue read back past them.
Each client keeps the page's scene as the server's differences build it, so a test can
look at what a person would see.
"""
import base64
import http.client
import json
import os
import re
import socket
import struct
import subprocess
import tempfile

WAIT = 120  # seconds before a condition counts as never met
SHIFT, ALT = 1, 2


class Refused(Exception):
    """The server did not serve as a page expects."""


def pair(port, token):
    """The cookie the server on `port` gives a page for its address's token, as a browser
    pairs: the page's own road in."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=WAIT)
    connection.request("GET", "/?t=" + token)
    response = connection.getresponse()
    response.read()
    cookies = [value.split(";", 1)[0] for name, value in response.getheaders()
               if name.lower() == "set-cookie"]
    connection.close()
    if not cookies:
        raise Refused("the server set no cookie for the token")
    return "; ".join(cookies)


class Direct:
    """A PostgreSQL server of the test setup itself (past any pooler), read through psql:
    the one at `server`, else tools/with-postgres's."""

    def __init__(self, server=None):
        self.port = (server or os.environ["QUENDRIX_TEST_PG_SERVER"]).rsplit(":", 1)[1]
        self.user = os.environ["QUENDRIX_TEST_PG_USER"]
        self.password = os.environ["QUENDRIX_TEST_PG_PASSWORD"]

    def psql(self, sql):
        env = dict(os.environ, PGPASSWORD=self.password)
        env.pop("PGOPTIONS", None)
        done = subprocess.run(["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h",
                               "127.0.0.1", "-p", self.port, "-U", self.user, "-d", "test",
                               "-c", sql], env=env, capture_output=True, text=True, timeout=WAIT)
        if done.returncode != 0:
            raise Refused("psql: " + done.stderr)
        return done.stdout.splitlines()

    def server_connections(self):
        """The backends the test role holds, besides this query's own."""
        return int(self.psql("SELECT count(*) FROM pg_stat_activity WHERE usename = "
                             "current_user AND backend_type = 'client backend' AND "
                             "pid <> pg_backend_pid()")[0])


class WebServer:
    """The server, its sessions on the catalogue of `settings` (QUENDRIX_SERVER, _USER,
    _PASSWORD), with folders of its own."""

    def __init__(self, binary, sessions, settings):
        self.dir = tempfile.TemporaryDirectory(prefix="quendrix-web-sessions-")
        env = dict(os.environ)
        env.update({
            "HOME": self.dir.name,
            "XDG_CONFIG_HOME": os.path.join(self.dir.name, "config"),
            "XDG_STATE_HOME": os.path.join(self.dir.name, "state"),
        })
        env.update(settings)
        # A catalogue of its own: no schema of a shared test server's.
        env.pop("PGOPTIONS", None)
        self.proc = subprocess.Popen([binary, "--web=127.0.0.1:0",
                                      "--max-sessions=%d" % sessions], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        for line in self.proc.stdout:
            found = re.search(r"(https?)://127\.0\.0\.1:(\d+)/\?t=([0-9a-f]{32})", line)
            if found:
                if found.group(1) != "http":
                    raise Refused("the server on loopback serves TLS: " + line)
                self.port, token = int(found.group(2)), found.group(3)
                break
        else:
            raise Refused("the server printed no address: " + self.proc.stderr.read())
        self.cookie = pair(self.port, token)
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
                raise Refused("the server closed the WebSocket handshake")
            head += chunk
        if not head.startswith(b"HTTP/1.1 101"):
            raise Refused("no WebSocket: " + head.split(b"\r\n")[0].decode())
        self.data = head.split(b"\r\n\r\n", 1)[1]
        self.nodes = {}  # the scene: node id -> node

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
                text = payload.decode("utf-8", "replace")
                message = json.loads(text)
                if message.get("t") == "scene":
                    if message.get("full"):
                        self.nodes.clear()
                    # A node the page has comes as what changed of it (null: the key is gone).
                    for patch in message.get("set", []):
                        old = self.nodes.get(patch["id"])
                        node = {**old, **patch} if old and old.get("k") == patch.get("k") else patch
                        self.nodes[patch["id"]] = {k: v for k, v in node.items() if v is not None}
                    for gone in message.get("del", []):
                        self.nodes.pop(gone, None)
                return text

    def until(self, wanted):
        """Reads frames until one holds the text `wanted`, or until `wanted(page)` holds;
        False when the session ended first."""
        while True:
            payload = self.frame()
            if payload is None:
                return False
            if wanted(self) if callable(wanted) else wanted in payload:
                return True

    def texts(self):
        return [node.get("tx", "") for node in self.nodes.values()]

    def type_movie(self, title, details=("1", "30", "7.5", "typed")):
        """Fills the Add Movie form from its title field and tabs to its Add Movie button."""
        self.text(title)
        for value in details:
            self.key("Tab")
            self.text(value)
        self.key("Tab")

    def close(self):
        self.sock.close()


