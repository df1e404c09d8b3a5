#!/usr/bin/python3
"""The web server behind a real reverse proxy: Debian's nginx terminating TLS with a
self-signed certificate, on free loopback ports, in front of `quendrix --web --behind-proxy`
under its base path, and Debian's headless Chromium trusting that certificate alone. Usage:
ProxyTest.py QUENDRIX_BINARY SCREENSHOT_DIR

A peer that is not the proxy needs an address that is not loopback: the test makes a
network namespace of its own (as root, with unshare) and gives its loopback device a
documentation address, so that no packet leaves it.
"""
import base64
import ctypes
import http.client
import json
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import unittest
from urllib.parse import urljoin

import BrowserTest as bt

BASE = "/quendrix/"
TITLE = "Der Himmel über Berlin"

NGINX_CONF = """
worker_processes 1;
pid {dir}/nginx.pid;
error_log {dir}/error.log info;
events {{ worker_connections 64; }}
http {{
    access_log {dir}/access.log;
    client_body_temp_path {dir}/body;
    proxy_temp_path {dir}/proxy;
    fastcgi_temp_path {dir}/fastcgi;
    uwsgi_temp_path {dir}/uwsgi;
    scgi_temp_path {dir}/scgi;
{snippet}
    server {{
        listen 127.0.0.1:{port} ssl;
        ssl_certificate {cert};
        ssl_certificate_key {key};
{location}
    }}
}}
"""

# What the README shows, with the address the test gives the server.
README_SNIPPET = """
    map $http_upgrade $connection_upgrade {{
        default upgrade;
        ''      close;
    }}
"""
README_LOCATION = """
        location /quendrix/ {{
            proxy_pass http://127.0.0.1:{backend};
            proxy_http_version 1.1;
            proxy_set_header Host $http_host;
            proxy_set_header X-Forwarded-Proto $scheme;
            proxy_set_header X-Forwarded-Host $http_host;
            proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;
            proxy_set_header Upgrade $http_upgrade;
            proxy_set_header Connection $connection_upgrade;
            proxy_buffering off;
            proxy_read_timeout 1h;
        }}
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def die_with_parent():
    # nginx and the server are children of this test: they go when it goes, however it ends.
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Proxied(bt.Server):
    """`quendrix --web --behind-proxy`: the address it prints has the base path."""

    def start(self):
        self.proc = subprocess.Popen([bt.BINARY, "--web=127.0.0.1:0", "--behind-proxy",
                                      *self.extra], env=self.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True,
                                     preexec_fn=die_with_parent)
        for line in self.proc.stdout:
            found = re.search(r"(http://([0-9.]+):(\d+))(/[^?\s]*)\?t=([0-9a-f]{32})", line)
            if found:
                self.base, self.port, self.path, self.token = (
                    found.group(1), int(found.group(3)), found.group(4), found.group(5))
                return self
        raise AssertionError("the server printed no address: " + self.proc.stderr.read())


class Nginx:
    def __init__(self, backend):
        self.dir = tempfile.mkdtemp(prefix="quendrix-nginx-")
        # Its workers may run as another user (nginx as root): they reach the temp folders.
        os.chmod(self.dir, 0o755)
        self.port = free_port()
        conf = os.path.join(self.dir, "nginx.conf")
        with open(conf, "w", encoding="utf-8") as f:
            f.write(NGINX_CONF.format(dir=self.dir, port=self.port, cert=bt.TLS["cert"],
                                      key=bt.TLS["key"], snippet=README_SNIPPET.format(),
                                      location=README_LOCATION.format(backend=backend)))
        self.proc = subprocess.Popen(
            [os.environ.get("QUENDRIX_NGINX", "nginx"), "-e", os.path.join(self.dir, "error.log"),
             "-p", self.dir, "-c", conf, "-g", "daemon off;"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=die_with_parent)
        self.base = "https://127.0.0.1:%d" % self.port
        self.wait_listening()

    def wait_listening(self):
        # A bounded wait for the port; nginx's own failure ends it at once.
        for _ in range(bt.WAIT * 10):
            if self.proc.poll() is not None:
                raise AssertionError("nginx did not start: " + self.proc.stderr.read().decode())
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=bt.WAIT).close()
                return
            except ConnectionRefusedError:
                try:
                    self.proc.wait(timeout=0.1)
                except subprocess.TimeoutExpired:
                    pass
        raise AssertionError("nginx never listened")

    def log(self, name="access.log"):
        with open(os.path.join(self.dir, name), encoding="utf-8", errors="replace") as f:
            return f.read()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=bt.WAIT)
        shutil.rmtree(self.dir, ignore_errors=True)


def tls_connection(port):
    pinned = ssl.create_default_context(cafile=bt.TLS["cert"])
    return http.client.HTTPSConnection("127.0.0.1", port, timeout=bt.WAIT, context=pinned)


def get(connection, path, headers=None):
    connection.request("GET", path, headers=headers or {})
    response = connection.getresponse()
    body = response.read().decode("utf-8", "replace")
    connection.close()
    return response, body


def socket_status(port, path, origin, cookie, extra=(), tls=True, source=None):
    """The status of a WebSocket handshake of our own."""
    host = source or "127.0.0.1"
    raw = socket.create_connection((host, port), timeout=bt.WAIT, source_address=(host, 0))
    if tls:
        raw = ssl.create_default_context(cafile=bt.TLS["cert"]).wrap_socket(
            raw, server_hostname="127.0.0.1")
    key = base64.b64encode(os.urandom(16)).decode()
    lines = ["GET %sws HTTP/1.1" % path, "Host: 127.0.0.1:%d" % port, "Upgrade: websocket",
             "Connection: Upgrade", "Sec-WebSocket-Key: " + key, "Sec-WebSocket-Version: 13",
             "Origin: " + origin, "Cookie: " + cookie, *extra]
    raw.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = raw.recv(4096)
        if not chunk:
            break
        head += chunk
    raw.close()
    return int(head.split(b" ")[1]) if head else 0


def cookie_of(response):
    return response.getheader("Set-Cookie").split(";", 1)[0]


class ProxyTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        bt.TLS = bt.make_certificate()
        cls.addClassCleanup(shutil.rmtree, os.path.dirname(bt.TLS["cert"]), True)
        cls.server = Proxied().start()
        cls.addClassCleanup(cls.server.stop)
        cls.nginx = Nginx(cls.server.port)
        cls.addClassCleanup(cls.nginx.stop)

    def test_road_of_one_tap(self):
        driver = bt.browser()
        self.addCleanup(driver.quit)
        page = bt.Page(driver, self.server)
        # The pairing address, opened through the proxy.
        driver.get(self.nginx.base + BASE + "?t=" + self.server.token)
        page.element('[role="tab"]', "Overview")
        self.assertEqual(driver.execute_script("return location.pathname"), BASE)
        page.tab("Add Movie")
        page.type_into("Title:", TITLE)
        page.type_into("Length hr.", "2")
        page.type_into("User Rating:", "9")
        page.tap(page.element('[role="tabpanel"] button', "Add Movie"))
        page.wait(lambda: TITLE in self.server.titles(), "the movie in the catalogue file")
        page.tab("Overview")
        page.wait(lambda: page.row(TITLE), "the new movie listed")
        page.shot("behind-nginx")

        # The page's files, its socket and its worker all under the base path.
        scope = driver.execute_async_script(
            "const done = arguments[0]; navigator.serviceWorker.ready.then(r => done(r.scope))")
        self.assertEqual(scope, self.nginx.base + BASE)
        log = self.nginx.log()
        for request in ("GET %sapp.js " % BASE, "GET %smanifest.webmanifest " % BASE):
            self.assertIn(request, log)
        manifest = driver.execute_async_script(
            "const done = arguments[0]; fetch('manifest.webmanifest').then(r => r.json())"
            ".then(done)")
        at = self.nginx.base + BASE + "manifest.webmanifest"
        self.assertEqual(urljoin(at, manifest["start_url"]), self.nginx.base + BASE)
        self.assertEqual(urljoin(at, manifest["scope"]), self.nginx.base + BASE)
        self.assertEqual(urljoin(at, manifest["icons"][1]["src"]),
                         self.nginx.base + BASE + "quendrix-192.png")

        # The device's cookie as the browser keeps it: Secure, for this host alone.
        cookies = {c["name"]: c for c in driver.execute_cdp_cmd("Network.getAllCookies", {})
                   ["cookies"]}
        device = cookies["__Host-quendrix-%d" % self.server.port]
        self.assertTrue(device["secure"] and device["httpOnly"], device)
        self.assertEqual(device["path"], "/")
        self.assertIn("__Host-quendrix-session-%d" % self.server.port, cookies)
        # The socket went through nginx, which logs it once it closes.
        driver.get("about:blank")
        page.wait(lambda: re.search(r'"GET %sws[^"]*" 101 ' % BASE, self.nginx.log()),
                  "the page's socket in nginx's log")

    def test_cookie_and_socket_through_the_proxy(self):
        response, _ = get(tls_connection(self.nginx.port), BASE + "?t=" + self.server.token)
        self.assertEqual(response.status, 303)
        self.assertEqual(response.getheader("Location"), BASE)
        cookie = response.getheader("Set-Cookie")
        self.assertTrue(cookie.startswith("__Host-quendrix-%d=" % self.server.port), cookie)
        for part in ("Secure", "HttpOnly", "SameSite=Strict", "Path=/;"):
            self.assertIn(part, cookie)
        device = cookie_of(response)
        # Outside the base path there is nothing; without its slash (which nginx adds
        # itself), on to it with the query kept.
        self.assertEqual(get(tls_connection(self.nginx.port), BASE + "nothing.js")[0].status, 404)
        self.assertEqual(get(self.server_connection(), "/app.js")[0].status, 404)
        response, _ = get(self.server_connection(), BASE[:-1] + "?t=x")
        self.assertEqual((response.status, response.getheader("Location")), (303, BASE + "?t=x"))

        # A browser's headers that pretend another origin go no further than the proxy:
        # nginx sets the X-Forwarded pair, and a Forwarded header passed on counts less.
        mine = self.nginx.base
        cases = [
            ("the page's own origin", mine, (), 101),
            ("the same host in clear", mine.replace("https:", "http:"), (), 403),
            ("another origin", "https://evil.example", (), 403),
            ("another origin, its host forged", "https://evil.example",
             ("X-Forwarded-Host: evil.example", "X-Forwarded-Proto: https"), 403),
            ("another origin, Forwarded forged", "https://evil.example",
             ("Forwarded: proto=https;host=evil.example",), 403),
        ]
        for what, origin, extra, status in cases:
            with self.subTest(what):
                self.assertEqual(socket_status(self.nginx.port, BASE, origin, device, extra),
                                 status)
        self.assertIn("a socket from a foreign origin was refused", self.server.log())

    def test_pairing_page_and_code(self):
        # A phone not paired gets the pairing page through the proxy; its form and styles
        # are beside it, and the code typed there pairs it with the Secure cookie.
        response, body = get(tls_connection(self.nginx.port), BASE)
        self.assertEqual(response.status, 403)
        for relative in ('action="pair"', 'href="app.css"', 'href="pairing.css"'):
            self.assertIn(relative, body)
        self.assertEqual(get(tls_connection(self.nginx.port), BASE + "pairing.css")[0].status, 200)
        code = next(re.search(r"Pairing code .*: (\d{3}) (\d{3})", line)
                    for line in self.server.proc.stdout if "Pairing code" in line)
        response, _ = get(tls_connection(self.nginx.port),
                          BASE + "pair?code=%s+%s" % (code.group(1), code.group(2)))
        self.assertEqual((response.status, response.getheader("Location")), (303, BASE))
        self.assertTrue(response.getheader("Set-Cookie").startswith("__Host-quendrix-"))
        self.assertIn("; Secure", response.getheader("Set-Cookie"))

    def server_connection(self):
        return http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=bt.WAIT)

    def test_straight_to_the_server(self):
        # Without forwarded headers the connection is what it is: plain HTTP here, so the
        # cookie is neither Secure nor __Host-, and kept to the base path.
        response, _ = get(self.server_connection(), BASE + "?t=" + self.server.token)
        self.assertEqual(response.status, 303)
        cookie = response.getheader("Set-Cookie")
        self.assertTrue(cookie.startswith("quendrix-%d=" % self.server.port), cookie)
        self.assertIn("Path=%s;" % BASE, cookie)
        self.assertNotIn("Secure", cookie)
        self.assertEqual(get(self.server_connection(), "/?t=" + self.server.token)[0].status, 404)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("unshare"),
                         "a network namespace of its own needs root")
    def test_forwarded_headers_from_elsewhere(self):
        # In the namespace: the server on every address, asked from 192.0.2.1 and from
        # loopback with the same forged headers.
        done = subprocess.run(
            ["unshare", "--net", "sh", "-c",
             "ip link set lo up && ip addr add 192.0.2.1/32 dev lo && exec \"$0\" \"$@\"",
             sys.executable, os.path.abspath(__file__), "--elsewhere", bt.BINARY],
            capture_output=True, text=True, timeout=bt.WAIT * 3)
        self.assertEqual(done.returncode, 0, done.stderr)
        seen = json.loads(done.stdout.strip().splitlines()[-1])
        self.assertEqual(seen["elsewhere"], [403, None])
        self.assertEqual(seen["elsewhere_socket"], 403)
        self.assertEqual(seen["elsewhere_plain"][0], 303)
        self.assertNotIn("Secure", seen["elsewhere_plain"][1])
        self.assertEqual(seen["loopback"][0], 303)
        self.assertIn("Secure", seen["loopback"][1])
        self.assertIn("forwarded headers from a peer that is not the proxy was refused", seen["log"])


def elsewhere(binary):
    """Run inside the namespace: what the server answered, as one line of JSON."""
    bt.BINARY = binary
    server = Proxied("--web=0.0.0.0:0").start()
    forged = {"X-Forwarded-Proto": "https", "X-Forwarded-Host": "127.0.0.1:443"}
    seen = {}
    try:
        def ask(source, headers):
            connection = http.client.HTTPConnection(source, server.port, timeout=bt.WAIT,
                                                    source_address=(source, 0))
            response, _ = get(connection, BASE + "?t=" + server.token, headers)
            return [response.status, response.getheader("Set-Cookie")]

        seen["elsewhere"] = ask("192.0.2.1", forged)
        seen["elsewhere_plain"] = ask("192.0.2.1", {})
        cookie = seen["elsewhere_plain"][1].split(";", 1)[0]
        seen["elsewhere_socket"] = socket_status(
            server.port, BASE, "https://127.0.0.1:443", cookie,
            ["%s: %s" % h for h in forged.items()], tls=False, source="192.0.2.1")
        seen["loopback"] = ask("127.0.0.1", forged)
    finally:
        server.stop()
    seen["log"] = server.log()
    print(json.dumps(seen))


if __name__ == "__main__":
    if sys.argv[1] == "--elsewhere":
        elsewhere(sys.argv[2])
        sys.exit(0)
    bt.BINARY, bt.SHOTS = sys.argv[1], sys.argv[2]
    os.makedirs(bt.SHOTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])
