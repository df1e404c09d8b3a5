#!/usr/bin/python3
"""Pairing that lasts, against the real server binary on loopback and Debian's headless
Chromium: a device paired once comes back after a restart of the server or of the browser;
`quendrix --web-revoke` ends its session; a revoked or expired device, or a wrong pairing
code, gets the pairing page; the device file keeps no secret. Usage: PairingTest.py
QUENDRIX_BINARY SCREENSHOT_DIR
"""
import hashlib
import os
import re
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import BrowserTest as bt
from selenium.webdriver.common.by import By

DAY = 24 * 3600
TRIES_PER_CODE = 5  # the server's own limit


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Served(bt.Server):
    """A server that can be stopped and started again on the same port and folders."""

    def __init__(self, *extra, port=None):
        self.fixed = port or free_port()
        super().__init__("--web=127.0.0.1:%d" % self.fixed, *extra)

    def again(self):
        self.stop()
        self.output, self.paired = None, None
        return self.start()

    @property
    def devices_file(self):
        return os.path.join(self.dir.name, "state", "quendrix", "web-devices")

    def command(self, *args):
        return subprocess.run([bt.BINARY, *args], env=self.env, capture_output=True, text=True,
                              timeout=bt.WAIT)

    def devices(self):
        """The listed devices: {id: name}."""
        listed = self.command("--web-devices")
        assert listed.returncode == 0, listed.stderr
        return {m.group(1): m.group(2) for m in
                re.finditer(r"^([0-9a-f]{8})\s.*\d\d:\d\d\s+(\S.*)$", listed.stdout, re.M)}

    def next_code(self):
        """The next pairing code the server prints on its terminal."""
        for line in self.proc.stdout:
            found = re.search(r"Pairing code .*: (\d{3}) (\d{3})", line)
            if found:
                return found.group(1) + found.group(2)
        raise AssertionError("the server printed no pairing code")

    def pair_by_code(self, code):
        return self.request("/pair?code=" + code)


def wrong(code):
    return code[:-1] + str((int(code[-1]) + 1) % 10)


class PairingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        bt.TLS = bt.make_certificate()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(os.path.dirname(bt.TLS["cert"]), ignore_errors=True)

    def setUp(self):
        self.servers, self.drivers, self.profiles = [], [], []

    def tearDown(self):
        for driver in self.drivers:
            driver.quit()
        for server in self.servers:
            server.stop()
        for profile in self.profiles:
            shutil.rmtree(profile, ignore_errors=True)

    def serve(self, *extra):
        server = Served(*extra)
        self.servers.append(server)
        return server.start()

    def browser(self, profile=None):
        driver = bt.browser(profile)
        self.drivers.append(driver)
        return driver

    def sheet(self, page):
        page.element('[role="tab"]', "Overview")

    def pairing_page(self, page, text):
        page.wait(lambda: page.d.find_elements(By.ID, "code") and
                  text in page.d.find_element(By.TAG_NAME, "body").text,
                  "the pairing page saying: " + text)

    def test_a_paired_phone_survives_restarts(self):
        server = self.serve()
        profile = tempfile.mkdtemp(prefix="quendrix-chromium-")
        self.profiles.append(profile)
        driver = self.browser(profile)
        page = bt.Page(driver, server).open()
        self.sheet(page)
        self.assertEqual(list(server.devices().values()), ["Chrome on Android"])

        # The server restarts (a new start token): the phone opens the bare address.
        server.again()
        driver.get(server.base + "/")
        self.sheet(page)

        # The browser restarts on the same profile: the cookie outlived it.
        driver.quit()
        self.drivers.remove(driver)
        driver = self.browser(profile)
        page = bt.Page(driver, server)
        driver.get(server.base + "/")
        self.sheet(page)
        page.shot("sheet-after-restarts")
        self.assertEqual(len(server.devices()), 1)

    def test_revoke_ends_the_session(self):
        server = self.serve()
        driver = self.browser()
        page = bt.Page(driver, server).open()
        self.sheet(page)
        [(device, name)] = server.devices().items()
        revoked = server.command("--web-revoke=" + device)
        self.assertEqual(revoked.returncode, 0, revoked.stderr)
        self.assertIn(name, revoked.stdout)
        page.wait(lambda: "is no longer paired" in server.log() and
                  "ended with status" in server.log(), "the revoked device's session ended")
        self.assertEqual(server.devices(), {})
        driver.get(server.base + "/")
        self.pairing_page(page, "pairing has ended")
        page.shot("pairing-after-revoke")
        # A second revocation of the same device, and one of no device, say so.
        for args in (["--web-revoke=" + device], ["--web-revoke=nothing"]):
            again = server.command(*args)
            self.assertEqual(again.returncode, 1)
            self.assertIn("no paired device", again.stderr)

    def test_pairing_code_works_once(self):
        server = self.serve()
        first = server.next_code()
        driver = self.browser()
        page = bt.Page(driver, server)
        driver.get(server.base + "/")
        self.pairing_page(page, "not paired")
        page.shot("pairing-page")
        driver.find_element(By.ID, "code").send_keys(first[:3] + " " + first[3:])
        driver.find_element(By.CSS_SELECTOR, "form button").click()
        self.sheet(page)
        self.assertEqual(len(server.devices()), 1)
        # Spent: another phone typing it is told, and pairs nothing.
        response, body = server.pair_by_code(first)
        self.assertEqual(response.status, 403)
        self.assertIn("wrong or no longer valid", body)
        self.assertIsNone(response.getheader("Set-Cookie"))
        self.assertEqual(len(server.devices()), 1)

    def test_wrong_codes_are_limited(self):
        server = self.serve()
        code = server.next_code()
        # A few wrong tries spend the code: typed right afterwards, it no longer pairs.
        for _ in range(TRIES_PER_CODE):
            response, body = server.pair_by_code(wrong(code))
            self.assertEqual(response.status, 403)
            self.assertIn("wrong or no longer valid", body)
        self.assertEqual(server.pair_by_code(code)[0].status, 403)
        # Guessing on through fresh codes turns pairing by code off for good.
        off = False
        for _ in range(20):
            server.request("/")  # a phone asks: the server shows a fresh code
            code = server.next_code()
            for _ in range(TRIES_PER_CODE):
                response, body = server.pair_by_code(wrong(code))
                self.assertEqual(response.status, 403)
                off = "pairing by code is off" in body
                if off:
                    break
            if off:
                break
        self.assertTrue(off, "wrong codes were never limited")
        response, body = server.pair_by_code(code)
        self.assertEqual(response.status, 403)
        self.assertIn("pairing by code is off", body)
        self.assertNotIn('id="code"', server.request("/")[1])
        self.assertEqual(server.devices(), {})
        # The start token still pairs.
        self.assertEqual(server.request("/?t=" + server.token)[0].status, 303)

    def test_expired_device_and_the_file(self):
        server = self.serve()
        response, _ = server.request("/?t=" + server.token)
        self.assertEqual(response.status, 303)
        cookie = response.getheader("Set-Cookie")
        self.assertIn("Max-Age=%d" % (90 * DAY), cookie)
        value = cookie.split(";", 1)[0]
        secret = value.split(".", 1)[1]
        self.assertEqual(server.request("/", {"Cookie": value})[0].status, 200)

        mode = stat.S_IMODE(os.stat(server.devices_file).st_mode)
        self.assertEqual(mode, 0o600)
        with open(server.devices_file, encoding="utf-8") as f:
            text = f.read()
        self.assertNotIn(secret, text)
        self.assertIn(hashlib.sha256(secret.encode()).hexdigest(), text)
        self.assertNotIn(secret, server.log())
        self.assertNotIn(server.token, server.log())

        # Unused for more than 90 days: the next visit gets the pairing page.
        fields = [line.split("\t") for line in text.splitlines() if not line.startswith("#")]
        fields[0][3] = str(int(time.time()) - 91 * DAY)
        with open(server.devices_file, "w", encoding="utf-8") as f:
            f.write("".join("\t".join(line) + "\n" for line in fields))
        response, body = server.request("/", {"Cookie": value})
        self.assertEqual(response.status, 403)
        self.assertIn("pairing has ended", body)
        self.assertEqual(server.devices(), {})

    def test_cookie_under_tls(self):
        server = self.serve("--tls-cert=" + bt.TLS["cert"], "--tls-key=" + bt.TLS["key"])
        response, _ = server.request("/?t=" + server.token)
        cookie = response.getheader("Set-Cookie")
        self.assertTrue(cookie.startswith("__Host-quendrix-%d=" % server.port), cookie)
        for part in ("Secure", "HttpOnly", "SameSite=Strict", "Path=/", "Max-Age="):
            self.assertIn(part, cookie)


if __name__ == "__main__":
    bt.BINARY, bt.SHOTS = sys.argv[1], sys.argv[2]
    os.makedirs(bt.SHOTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])
