#!/usr/bin/python3
"""The web server against careless and hostile clients: the real server binary on loopback,
clients of our own on real sockets (hand-built HTTP and WebSocket frames, Python's TLS), a
real SQLite catalogue or the test setup's PostgreSQL server (tools/with-postgres). Usage:
HostileClientsTest.py QUENDRIX_BINARY

Every loop is bounded and stops by itself; every wait is for something the server's log,
its processes or its sockets show. Figures (memory under a flood, a page's time among
hostile sockets) are printed for the closing notes; none is asserted against a clock.
"""
import base64
import json
import os
import pwd
import re
import resource
import select
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import time
import unittest

BINARY = None
WAIT = 30  # seconds before a condition counts as never met


def wait_for(condition, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("never happened: " + what)


def certificate(folder, kind="rsa"):
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    new_key = ["-newkey", "rsa:2048"] if kind == "rsa" else [
        "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"]
    subprocess.run(["openssl", "req", "-x509", *new_key, "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                    "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)
    os.chmod(key, 0o600)
    return cert, key


class Server:
    """One `quendrix --web` with folders of its own, in a process group of its own (as a
    shell puts a foreground job), so that a signal to the group is what Ctrl+C sends."""

    def __init__(self, *extra, address="127.0.0.1", env=None, user=None, limits=None):
        self.dir = tempfile.mkdtemp(prefix="quendrix-hostile-")
        os.chmod(self.dir, 0o755)
        data = os.path.join(self.dir, "data")
        os.makedirs(data)
        self.env = dict(os.environ, HOME=self.dir, XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                        XDG_STATE_HOME=os.path.join(self.dir, "state"),
                        QUENDRIX_SERVER="sqlite:" + data)
        for name in ("QUENDRIX_USER", "QUENDRIX_PASSWORD"):
            self.env.pop(name, None)
        self.env.update(env or {})
        self.args = [BINARY, "--web=%s:0" % address, *extra]
        self.user, self.limits = user, limits or {}
        self.tls = any(a.startswith("--tls-cert") for a in extra)
        if user:
            for root, dirs, files in os.walk(self.dir):
                for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                    os.chown(name, user.pw_uid, user.pw_gid)
        self.proc = None
        self.stderr = ""

    def _prepare(self):
        os.setpgid(0, 0)
        if self.user:
            os.setgid(self.user.pw_gid)
            os.setuid(self.user.pw_uid)
        for limit, value in self.limits.items():
            resource.setrlimit(limit, value)

    def start(self):
        self.proc = subprocess.Popen(self.args, env=self.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, preexec_fn=self._prepare)
        for line in self.proc.stdout:
            found = re.search(r"https?://(\S+?):(\d+)/\?t=([0-9a-f]{32})", line)
            if found:
                self.port, self.token = int(found.group(2)), found.group(3)
                return self
        self.proc.wait(timeout=WAIT)
        self.stderr = self.proc.stderr.read()
        return self

    def stop(self, how=signal.SIGTERM):
        """The signal to the server's group; answers its exit status."""
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, how)
            self.proc.wait(timeout=WAIT)
        self.stderr += self.proc.stderr.read()
        return self.proc.returncode

    def cleanup(self):
        if self.proc and self.proc.poll() is None:
            self.stop()
        if self.proc:
            self.proc.stdout.close()
            self.proc.stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def log(self):
        path = os.path.join(self.dir, "state", "quendrix", "diagnostics.log")
        if not os.path.exists(path):
            return ""
        with open(path, encoding="utf-8", errors="replace") as log:
            return log.read()

    def children(self):
        found = subprocess.run(["pgrep", "-P", str(self.proc.pid)], capture_output=True, text=True)
        return found.stdout.split()

    def rss_kib(self):
        with open("/proc/%d/status" % self.proc.pid) as status:
            return int(re.search(r"VmRSS:\s+(\d+)", status.read()).group(1))

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.proc.pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def connect(self):
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=WAIT)
        if self.tls:
            context = ssl.create_default_context()
            context.check_hostname, context.verify_mode = False, ssl.CERT_NONE
            sock = context.wrap_socket(sock)
        return sock

    def cookie(self):
        """The cookie of a device paired with the start token, the first time it is asked."""
        if not getattr(self, "paired", None):
            _, fields, _ = self.get("/?t=" + self.token)
            self.paired = fields["set-cookie"][0].split(";", 1)[0]
        return self.paired

    def get(self, path, headers=(), sock=None):
        """One GET on a connection of its own: (status, headers as a dict of lists, body)."""
        own = sock is None
        sock = sock or self.connect()
        lines = ["GET %s HTTP/1.1" % path, "Host: 127.0.0.1:%d" % self.port, *headers]
        sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
        status, fields, body = read_response(sock)
        if own:
            sock.close()
        return status, fields, body


def read_response(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            return 0, {}, b""
        data += chunk
    head, body = data.split(b"\r\n\r\n", 1)
    lines = head.decode("latin-1").split("\r\n")
    fields = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        fields.setdefault(name.strip().lower(), []).append(value.strip())
    length = int(fields.get("content-length", ["0"])[0])
    while len(body) < length:
        chunk = sock.recv(65536)
        if not chunk:
            break
        body += chunk
    return int(lines[0].split(" ")[1]), fields, body


def upgrade_head(server, key=True, version="13", session=None):
    lines = ["GET /ws%s HTTP/1.1" % ("?s=" + session if session else ""),
             "Host: 127.0.0.1:%d" % server.port, "Upgrade: websocket", "Connection: Upgrade",
             "Origin: %s://127.0.0.1:%d" % ("https" if server.tls else "http", server.port),
             "Cookie: " + server.cookie()]
    if key:
        lines.append("Sec-WebSocket-Key: " + base64.b64encode(os.urandom(16)).decode())
    if version:
        lines.append("Sec-WebSocket-Version: " + version)
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


class Page:
    """A page's socket of our own."""

    def __init__(self, server, session=None):
        self.sock = server.connect()
        self.sock.sendall(upgrade_head(server, session=session))
        self.status, self.fields, _ = read_response(self.sock)

    def frame(self, message):
        payload = message.encode() if isinstance(message, str) else message
        mask, n = os.urandom(4), len(payload)
        if n < 126:
            header = bytes([0x81, 0x80 | n])
        elif n < 65536:
            header = bytes([0x81, 0x80 | 126]) + struct.pack(">H", n)
        else:
            header = bytes([0x81, 0x80 | 127]) + struct.pack(">Q", n)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        return header + mask + masked

    def send(self, message):
        self.sock.sendall(self.frame(message))

    def close(self):
        self.sock.close()


def session_ids(log):
    return re.findall(r"session ([0-9a-f]{16}): started", log)


class HostileClientsTest(unittest.TestCase):
    def setUp(self):
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.cleanup()

    def serve(self, *extra, **how):
        server = Server(*extra, **how)
        self.servers.append(server)
        return server.start()

    def test_failed_handshakes_leave_no_session(self):
        """A socket request that passes the checks and then fails its handshake: the
        session made for it ends at once, so four of them do not fill four slots."""
        server = self.serve("--max-sessions=4")

        def no_key(sock):
            sock.sendall(upgrade_head(server, key=False))
            read_response(sock)

        def wrong_version(sock):
            sock.sendall(upgrade_head(server, version="8"))
            read_response(sock)

        cases = [no_key, wrong_version, no_key, wrong_version, no_key]
        for case in cases:
            sock = server.connect()
            case(sock)
            sock.close()
        wait_for(lambda: not server.children(), "no session program left")
        page = Page(server)
        self.assertEqual(page.status, 101, server.log()[-2000:])
        page.close()

    def flood(self, server, seconds=6):
        """A page that sends valid 16 KiB text messages as fast as it can and reads
        nothing. Answers how much the server's memory grew (KiB) and what got through."""
        page = Page(server)
        self.assertEqual(page.status, 101)
        wait_for(lambda: server.children(), "the session's program runs")
        time.sleep(1)  # the program's start settles before memory is read
        before = server.rss_kib()
        frame = page.frame(json.dumps({"t": "text", "s": "x" * 16000}))
        page.sock.setblocking(False)
        sent, deadline, blocked = 0, time.monotonic() + seconds, 0.0
        while time.monotonic() < deadline:
            _, writable, _ = select.select([], [page.sock], [], 0.2)
            if not writable:
                blocked += 0.2
                continue
            try:
                sent += page.sock.send(frame)
            except BlockingIOError:
                pass
        grown = server.rss_kib() - before
        page.close()
        return grown, sent, blocked

    def test_a_flooding_page_is_held_back(self):
        for name, env in self.engines():
            with self.subTest(name):
                # Without the sanitizer's quarantine of freed blocks, which alone would
                # grow by its own size.
                options = os.environ.get("ASAN_OPTIONS", "")
                env = dict(env or {}, ASAN_OPTIONS=options + ":quarantine_size_mb=0")
                server = self.serve(env=env)
                grown, sent, blocked = self.flood(server)
                print("\n%s: a flooding page sent %d KiB; the server grew by %d KiB; its "
                      "socket was held back for %.1f s" % (name, sent // 1024, grown, blocked),
                      file=sys.stderr)
                # TCP holds the page back: far less than it tried gets in, and the server
                # holds no more than its bounds.
                self.assertGreater(blocked, 0)
                self.assertLess(grown, 32 * 1024)
                # The backlog is not worked through for ever: the server stops as asked (the
                # program, still on what it took in, within the stop time at most).
                self.assertEqual(server.stop(), 0, server.log()[-2000:])
                self.assertIn("stopped", server.log())

    def engines(self):
        """(name, environment) of each engine; PostgreSQL in a fresh, empty schema."""
        cases = [("sqlite", None)]
        url = os.environ.get("QUENDRIX_TEST_PG_SERVER")
        if url:
            schema = "quendrix_hostile_%d" % os.getpid()
            password = os.environ["QUENDRIX_TEST_PG_PASSWORD"]
            sql = "DROP SCHEMA IF EXISTS %s CASCADE; CREATE SCHEMA %s" % (schema, schema)
            subprocess.run(["psql", "-X", "-q", "-h", "127.0.0.1", "-p", url.rsplit(":", 1)[1],
                            "-U", os.environ["QUENDRIX_TEST_PG_USER"], "-d", "test", "-c", sql],
                           env=dict(os.environ, PGPASSWORD=password), check=True,
                           capture_output=True)
            cases.append(("postgres", {
                "QUENDRIX_SERVER": url, "QUENDRIX_USER": os.environ["QUENDRIX_TEST_PG_USER"],
                "QUENDRIX_PASSWORD": password, "PGOPTIONS": "-c search_path=" + schema}))
        return cases

    def test_two_first_sessions_on_an_empty_catalogue(self):
        """Both create the table at once; both then list it, and neither shows an error."""
        for name, env in self.engines():
            with self.subTest(name):
                server = self.serve(env=env)
                pages = [Page(server) for _ in range(2)]
                for page in pages:
                    self.assertEqual(page.status, 101)
                wait_for(lambda: server.log().count("a page attached") == 2, "both attached")
                # Each program draws its sheet; a failed listing would add a message box.
                for page in pages:
                    page.sock.settimeout(3)
                    seen = b""
                    try:
                        while True:
                            chunk = page.sock.recv(65536)
                            if not chunk:
                                break
                            seen += chunk
                    except (TimeoutError, socket.timeout):
                        pass
                    self.assertIn(b"Overview", seen)
                    self.assertNotRegex(seen, rb"80040e[0-9a-f]{2}")
                    page.close()
                self.assertEqual(server.stop(), 0)

    def test_signals_end_sessions_through_their_teardown(self):
        for how in (signal.SIGINT, signal.SIGHUP, signal.SIGTERM):
            with self.subTest(signal=how.name):
                server = self.serve()
                page = Page(server)
                self.assertEqual(page.status, 101)
                wait_for(lambda: "a page attached" in server.log(), "the page attached")
                # A stranger's connection still open, half a request in, when it stops.
                stranger = server.connect()
                stranger.sendall(b"GET / HTTP/1.1\r\n")
                self.assertEqual(server.stop(how), 0, server.stderr[-3000:])
                page.close()
                stranger.close()
                log = server.log()
                self.assertIn("stopping on " + how.name, log)
                self.assertIn("the program ended with status 0", log)
                self.assertNotIn("ended by signal", log)
                self.assertIn("stopped", log)

    def test_hostile_sockets_do_not_keep_a_page_out(self):
        """Sockets held open, half a request each, from one address; the server at a low
        descriptor limit: it neither spins nor keeps the owner's page waiting."""
        # Below the cap per address, so that the server runs out of descriptors first.
        for name, limit, count in (("at the descriptor limit", 48, 300),
                                   ("1,000 hostile sockets", None, 1000)):
            with self.subTest(name):
                limits = {resource.RLIMIT_NOFILE: (limit, limit)} if limit else {}
                server = self.serve(limits=limits)
                # Out of descriptors, the sanitizers' first check of a type cannot run
                # (it opens a pipe): a page and its socket are served once beforehand.
                server.get("/", ["Cookie: " + server.cookie()])
                Page(server).close()
                held = []
                for _ in range(count):
                    try:
                        sock = socket.create_connection(("127.0.0.1", server.port), timeout=WAIT)
                    except OSError:
                        break
                    sock.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")
                    held.append(sock)
                cpu = server.cpu_seconds()
                time.sleep(2)
                spent = server.cpu_seconds() - cpu
                started = time.monotonic()
                status, _, _ = server.get("/", ["Cookie: " + server.cookie()])
                page = Page(server)
                took = time.monotonic() - started
                print("\n%s: the page and its socket took %.3f s with %d hostile sockets open; "
                      "the server used %.2f s of CPU in 2 s" % (name, took, len(held), spent),
                      file=sys.stderr)
                self.assertEqual((status, page.status), (200, 101), server.log()[-2000:])
                self.assertLess(spent, 1.0)  # a spinning accept takes the whole 2 s
                page.close()
                for sock in held:
                    sock.close()
                server.stop()
                if limit:
                    # Logged once, with a count, not once per try.
                    said = server.log().count("cannot accept connections for now")
                    self.assertIn(said, (1, 2), server.log()[-2000:])

    def test_cleartext_on_the_network_is_said(self):
        for address, warned in (("0.0.0.0", True), ("127.0.0.1", False)):
            with self.subTest(address):
                server = self.serve(address=address)
                server.stop()
                self.assertEqual("in clear" in server.stderr, warned, server.stderr)
                self.assertEqual("in clear" in server.log(), warned)
                if warned:
                    self.assertIn("--tls-cert", server.stderr)

    def test_a_slow_page_is_closed_for_good(self):
        """A page that asks for screen after screen and reads none: its socket is closed
        at once, and what it sends afterwards is not obeyed (Ctrl+Q would end the
        program)."""
        server = self.serve()
        page = Page(server)
        self.assertEqual(page.status, 101)
        page.sock.setblocking(False)
        switch = [page.frame(json.dumps({"t": "key", "k": k, "m": 4}))
                  for k in ("PageDown", "PageUp")]  # the next page of the sheet, and back
        deadline = time.monotonic() + WAIT + 30
        i = 0
        while "reads too slowly" not in server.log() and time.monotonic() < deadline:
            try:
                page.sock.send(switch[i % 2])
                i += 1
            except (BlockingIOError, ssl.SSLWantWriteError):
                time.sleep(0.05)
        self.assertIn("reads too slowly", server.log())
        # The server's end is gone: the page's writes fail once its buffers are full.
        page.sock.setblocking(True)
        page.sock.settimeout(WAIT)
        quit_key = page.frame(json.dumps({"t": "key", "k": "q", "m": 4}))
        with self.assertRaises((BrokenPipeError, ConnectionResetError)):
            for _ in range(10000):
                page.sock.send(quit_key)
        page.close()
        self.assertTrue(server.children(), "the program still runs, waiting for its page")
        self.assertNotIn("the program ended", server.log())

    def test_strangers_cannot_flush_the_log(self):
        server = self.serve()
        kinds = [b"GET /?t=%s HTTP/1.1\r\nHost: x\r\n\r\n" % (b"0" * 32),
                 b"GET / HTTP/1.1\r\nHost: x\r\n\r\n",
                 b"GET /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 b"Sec-WebSocket-Key: AAAAAAAAAAAAAAAAAAAAAA==\r\nSec-WebSocket-Version: 13\r\n\r\n"]
        rounds = 1000
        sock = server.connect()
        for _ in range(rounds):
            for kind in kinds:
                sock.sendall(kind)
                self.assertEqual(read_response(sock)[0], 403)
        sock.close()
        self.assertEqual(server.stop(), 0)
        log = server.log()
        self.assertIn("listening on", log)
        self.assertLess(len(log.splitlines()), 20, log)
        counted = [int(n) for n in re.findall(r"\((\d+) more times\)", log)]
        self.assertEqual(sum(counted) + len(kinds), rounds * len(kinds), log)

    def test_a_reload_at_the_cap_is_served(self):
        server = self.serve("--max-sessions=1")
        page = Page(server)
        self.assertEqual(page.status, 101)
        session_cookie = page.fields["set-cookie"][0].split(";")[0]
        self.assertTrue(session_cookie.startswith("quendrix-session-%d=" % server.port))
        page.close()
        wait_for(lambda: "the page went away" in server.log(), "the session waits")
        both = "Cookie: %s; %s" % (server.cookie(), session_cookie)
        cases = [(both, 200), ("Cookie: " + server.cookie(), 503)]
        for cookie, status in cases:
            with self.subTest(cookie=cookie):
                self.assertEqual(server.get("/", [cookie])[0], status)
        session = session_cookie.split("=", 1)[1]
        self.assertEqual(Page(server, session=session).status, 101)

    def test_tls_details(self):
        folder = tempfile.mkdtemp(prefix="quendrix-hostile-tls-")
        self.addCleanup(shutil.rmtree, folder, True)
        cert, key = certificate(folder)
        server = self.serve("--tls-cert=" + cert, "--tls-key=" + key)
        self.assertTrue(server.tls)

        def handshake(suites, version=ssl.TLSVersion.TLSv1_2):
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
            context.check_hostname, context.verify_mode = False, ssl.CERT_NONE
            context.maximum_version = version
            if suites:
                context.set_ciphers(suites)
            try:
                with context.wrap_socket(socket.create_connection(("127.0.0.1", server.port),
                                                                  timeout=WAIT)) as sock:
                    return sock.cipher()[0]
            except ssl.SSLError:
                return None

        suites = [("AES128-GCM-SHA256", False),  # static RSA key exchange
                  ("ECDHE-RSA-AES128-SHA", False),  # CBC with SHA-1
                  ("ECDHE-RSA-AES128-SHA256", False),
                  ("ECDHE-RSA-AES128-GCM-SHA256", True),
                  ("ECDHE-RSA-CHACHA20-POLY1305", True)]
        for suite, accepted in suites:
            with self.subTest(suite=suite):
                self.assertEqual(handshake(suite) is not None, accepted)
        self.assertIsNotNone(handshake(None, ssl.TLSVersion.TLSv1_3))

        status, fields, _ = server.get("/?t=" + server.token)
        self.assertEqual(status, 303)
        self.assertIn("max-age=", fields["strict-transport-security"][0])
        self.assertNotIn("server", fields)
        self.assertTrue(fields["set-cookie"][0].startswith("__Host-quendrix-%d=" % server.port))
        for part in ("Secure", "Path=/", "HttpOnly"):
            self.assertIn(part, fields["set-cookie"][0])
        page = Page(server)
        self.assertEqual(page.status, 101)
        self.assertEqual(page.fields.get("server", [""]), [""])
        page.close()

    def test_tls_files_that_cannot_be_used(self):
        folder = tempfile.mkdtemp(prefix="quendrix-hostile-tls-")
        self.addCleanup(shutil.rmtree, folder, True)
        cert, key = certificate(folder, "ec")
        shared = os.path.join(folder, "shared-key.pem")
        shutil.copy(key, shared)
        os.chmod(shared, 0o644)
        missing = os.path.join(folder, "missing.pem")
        cases = [(cert, shared, shared + ": others can read the private key"),
                 (missing, key, missing + ": No such file or directory"),
                 (cert, missing, missing + ": No such file or directory"),
                 (key, key, key + ": no usable certificate chain")]
        for cert_file, key_file, said in cases:
            with self.subTest(said=said):
                server = self.serve("--tls-cert=" + cert_file, "--tls-key=" + key_file)
                self.assertEqual(server.proc.wait(timeout=WAIT), 1)
                server.stop()
                self.assertIn(said, server.stderr)
                self.assertNotIn("asio", server.stderr)

    @unittest.skipUnless(os.geteuid() == 0, "needs a user of its own to be out of processes")
    def test_a_failed_fork_is_told(self):
        # Root is never out of processes; another user with none allowed is at once.
        user = pwd.getpwnam("nobody")
        server = self.serve(user=user, limits={resource.RLIMIT_NPROC: (0, 0)})
        page = Page(server)
        self.assertEqual(page.status, 503)
        page.close()
        log = server.log()
        self.assertRegex(log, r"could not be started \(fork: .+\)")
        status, _, body = server.get("/ws", upgrade_head(server).decode().split("\r\n")[1:-2])
        self.assertEqual(status, 503)
        self.assertIn(b"could not start a session", body)


if __name__ == "__main__":
    BINARY = sys.argv[1]
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[2:])
