#!/usr/bin/python3
"""The web front-end in a real browser: the real server binary on loopback, a real SQLite
catalogue, Debian's headless Chromium in phone emulation (360 x 740, touch), driven by
Selenium. Usage: BrowserTest.py QUENDRIX_BINARY SCREENSHOT_DIR

Every wait is for a condition the page or the catalogue shows; nothing sleeps in their
place. The one pause is the length of a held touch, which is the gesture itself.
"""
import base64
import http.client
import json
import os
import re
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import unittest

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException, WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

BINARY = None
SHOTS = None
WAIT = 20  # seconds before a condition counts as never met
TITLE = "L'Été de Kikujiro 菊次郎の夏"
SCHEMA = ("CREATE TABLE Video (sTitle nvarchar(255), sDesc ntext, nHour int, nMinute int, "
          "fRating float)")


class Server:
    """One `quendrix --web` on a free loopback port, with its own folders."""

    def __init__(self, *extra, env=None):
        self.dir = tempfile.TemporaryDirectory(prefix="quendrix-web-")
        self.data = os.path.join(self.dir.name, "data")
        os.makedirs(self.data)
        self.env = dict(os.environ)
        self.env.update({
            "HOME": self.dir.name,
            "XDG_CONFIG_HOME": os.path.join(self.dir.name, "config"),
            "XDG_STATE_HOME": os.path.join(self.dir.name, "state"),
            "QUENDRIX_SERVER": "sqlite:" + self.data,
        })
        self.env.pop("QUENDRIX_USER", None)
        self.env.pop("QUENDRIX_PASSWORD", None)
        self.env.update(env or {})
        self.extra = extra
        self.proc = None

    @property
    def catalogue(self):
        return os.path.join(self.data, "test.db")

    def seed(self, movies):
        with sqlite3.connect(self.catalogue) as db:
            db.execute(SCHEMA)
            db.executemany("INSERT INTO Video VALUES (?, ?, ?, ?, ?)", movies)

    def titles(self):
        if not os.path.exists(self.catalogue):
            return []
        with sqlite3.connect(self.catalogue) as db:
            return [row[0] for row in db.execute("SELECT sTitle FROM Video")]

    def start(self):
        self.proc = subprocess.Popen([BINARY, "--web=127.0.0.1:0", *self.extra], env=self.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        for line in self.proc.stdout:
            found = re.search(r"(http://127\.0\.0\.1:(\d+))/\?t=([0-9a-f]{32})", line)
            if found:
                self.base, self.port, self.token = found.group(1), int(found.group(2)), found.group(3)
                return self
        raise AssertionError("the server printed no address: " + self.proc.stderr.read())

    def stop(self):
        """SIGTERM; the server ends every session through its teardown, then itself."""
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=WAIT)
        return self.proc.returncode

    def log(self):
        path = os.path.join(self.dir.name, "state", "quendrix", "diagnostics.log")
        return open(path, encoding="utf-8").read() if os.path.exists(path) else ""

    def request(self, path, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=WAIT)
        connection.request("GET", path, headers=headers or {})
        response = connection.getresponse()
        body = response.read().decode("utf-8", "replace")
        connection.close()
        return response, body

    def cookie(self):
        return "quendrix=" + self.token


class RawSocket:
    """A WebSocket of our own, for what no page of ours would send."""

    def __init__(self, server, origin=None, cookie=True):
        self.sock = socket.create_connection(("127.0.0.1", server.port), timeout=WAIT)
        key = base64.b64encode(os.urandom(16)).decode()
        lines = ["GET /ws HTTP/1.1", "Host: 127.0.0.1:%d" % server.port, "Upgrade: websocket",
                 "Connection: Upgrade", "Sec-WebSocket-Key: " + key, "Sec-WebSocket-Version: 13",
                 "Origin: " + (origin or server.base)]
        if cookie:
            lines.append("Cookie: " + server.cookie())
        self.sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                break
            head += chunk
        self.status = int(head.split(b" ")[1]) if head else 0
        self.rest = head.split(b"\r\n\r\n", 1)[1] if b"\r\n\r\n" in head else b""

    def send(self, payload, opcode=1):
        mask = os.urandom(4)
        n = len(payload)
        header = bytes([0x80 | opcode])
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(header + mask + masked)

    def close_code(self):
        """Reads frames until the server's close frame; answers its code."""
        data = self.rest
        while True:
            while len(data) < 2:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return None
                data += chunk
            opcode, n = data[0] & 0x0F, data[1] & 0x7F
            at = 2
            if n == 126:
                n, at = struct.unpack(">H", data[2:4])[0], 4
            elif n == 127:
                n, at = struct.unpack(">Q", data[2:10])[0], 10
            while len(data) < at + n:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return None
                data += chunk
            payload, data = data[at:at + n], data[at + n:]
            if opcode == 8:
                return struct.unpack(">H", payload[:2])[0] if len(payload) >= 2 else None

    def close(self):
        self.sock.close()


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run",
                 "--disable-dev-shm-usage"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    profile = tempfile.mkdtemp(prefix="quendrix-chromium-")
    options.add_argument("--user-data-dir=" + profile)
    options.add_experimental_option("mobileEmulation", {
        "deviceMetrics": {"width": 360, "height": 740, "pixelRatio": 2.0, "touch": True},
        "userAgent": "Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 "
                     "(KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36",
    })
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(WAIT)
    driver.set_script_timeout(WAIT)
    return driver


class Page:
    """The sheet in the browser, worked by touch."""

    def __init__(self, driver, server):
        self.d, self.server = driver, server

    def open(self):
        self.d.get(self.server.base + "/?t=" + self.server.token)
        return self

    def wait(self, condition, what):
        try:
            # The page replaces elements as the program redraws; a stale one means "ask again".
            return WebDriverWait(self.d, WAIT, ignored_exceptions=[StaleElementReferenceException]
                                 ).until(lambda d: condition())
        except Exception as e:
            raise AssertionError("never happened: " + what) from e

    def find(self, css, text=None):
        for el in self.d.find_elements(By.CSS_SELECTOR, css):
            try:
                if text is None or el.text == text or el.get_attribute("aria-label") == text:
                    return el
            except WebDriverException:
                continue
        return None

    def element(self, css, text=None):
        return self.wait(lambda: self.find(css, text), "%s %r shown" % (css, text))

    def tap(self, el, hold=0.0):
        actions = ActionBuilder(self.d, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
        actions.pointer_action.move_to(el).pointer_down()
        if hold:
            actions.pointer_action.pause(hold)
        actions.pointer_action.pointer_up()
        actions.perform()

    def tab(self, name):
        self.tap(self.element('[role="tab"]', name))
        self.element('[role="tabpanel"]', name)
        self.wait(lambda: self.find('[role="tab"][aria-selected="true"]', name), name + " chosen")

    def edit(self, label):
        """The text box the page labels with `label`."""
        def labelled():
            for el in self.d.find_elements(By.CSS_SELECTOR, '[role="tabpanel"] input, [role="tabpanel"] textarea'):
                ref = el.get_attribute("aria-labelledby")
                if ref and self.d.find_element(By.ID, ref).text == label:
                    return el
            return None
        return self.wait(labelled, "a text box labelled " + label)

    def type_into(self, label, text):
        """The soft-keyboard road: tap the field, then type into the focused input."""
        el = self.edit(label)
        self.tap(el)
        self.wait(lambda: self.d.switch_to.active_element == el, label + " focused")
        el.send_keys(Keys.END)
        for _ in range(len(el.get_property("value"))):
            el.send_keys(Keys.BACKSPACE)
        self.wait(lambda: el.get_property("value") == "", label + " emptied")
        el.send_keys(text)
        self.wait(lambda: el.get_property("value") == text, label + " holds " + text)

    def value(self, label):
        return self.edit(label).get_property("value")

    def row(self, title):
        return self.find('[role="row"]', None) and next(
            (r for r in self.d.find_elements(By.CSS_SELECTOR, '[role="grid"] [role="row"]')
             if r.find_elements(By.CSS_SELECTOR, '[role="gridcell"]') and
             r.find_elements(By.CSS_SELECTOR, '[role="gridcell"]')[0].text == title), None)

    def texts(self, css):
        """The texts of what `css` matches now, read in one go (elements come and go)."""
        return self.d.execute_script(
            "return [...document.querySelectorAll(arguments[0])].map(e => e.textContent)", css)

    def accessible(self):
        """(role, name) of every node of the browser's accessibility tree."""
        self.d.execute_cdp_cmd("Accessibility.enable", {})
        tree = self.d.execute_cdp_cmd("Accessibility.getFullAXTree", {})
        return {(n.get("role", {}).get("value"), n.get("name", {}).get("value"))
                for n in tree["nodes"] if not n.get("ignored")}

    def shot(self, name):
        self.d.save_screenshot(os.path.join(SHOTS, name + ".png"))

    def no_sideways_scroll(self):
        return self.d.execute_script(
            "return document.documentElement.scrollWidth <= document.documentElement.clientWidth")


class BrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver = browser()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def setUp(self):
        self.driver.delete_all_cookies()
        self.servers = []

    def tearDown(self):
        try:
            self.driver.execute_script("sessionStorage.clear()")
        except WebDriverException:
            pass
        for server in self.servers:
            server.stop()

    def serve(self, *extra, env=None, seed=None):
        server = Server(*extra, env=env)
        if seed:
            server.seed(seed)
        self.servers.append(server)
        return server.start()

    def test_road_by_touch(self):
        server = self.serve(seed=[("Alpha", "first", 1, 30, 5.0), ("Beta", "second", 2, 0, 6.5)])
        page = Page(self.driver, server).open()
        page.element('[role="tab"]', "Overview")
        page.wait(lambda: page.row("Beta"), "the catalogue listed")
        self.assertTrue(page.no_sideways_scroll())
        page.shot("overview")

        # Add through the soft keyboard: an apostrophe and a non-Latin title.
        page.tab("Add Movie")
        page.type_into("Title:", TITLE)
        page.type_into("Length", "1")
        page.type_into("User Rating:", "7")
        page.type_into("Description:", "Ein Sommer")
        page.shot("add-movie")
        page.tap(page.element('[role="tabpanel"] button', "Add Movie"))
        page.wait(lambda: TITLE in server.titles(), "the movie in the catalogue file")
        self.assertEqual(server.titles().count(TITLE), 1)
        page.wait(lambda: page.value("Title:") == "", "the form cleared after the add")

        # Listed on the Overview; a tap makes it the current movie.
        page.tab("Overview")
        row = page.wait(lambda: page.row(TITLE), "the new movie listed")
        page.tap(row)
        page.wait(lambda: page.row(TITLE).get_attribute("aria-selected") == "true", "row selected")
        page.tab("View Movies")
        page.wait(lambda: page.value("Title:") == TITLE, "the view shows the movie tapped")
        page.shot("view-movies")
        page.tap(page.element('[role="tabpanel"] button', "Previous Movie"))
        page.wait(lambda: page.value("Title:") == "Beta", "Previous steps back")
        page.tap(page.element('[role="tabpanel"] button', "Next Movie"))
        page.wait(lambda: page.value("Title:") == TITLE, "Next steps on")

        # Tap-and-hold: the row is selected at the press, the menu's Delete removes it.
        page.tab("Overview")
        page.tap(page.wait(lambda: page.row("Alpha"), "Alpha listed"), hold=1.0)
        item = page.element('[role="menuitem"]', "Delete")
        page.wait(lambda: page.row("Alpha").get_attribute("aria-selected") == "true",
                  "the held row selected")
        page.shot("popup-menu")
        self.assertIn(("menuitem", "Delete"), page.accessible())
        page.tap(item)
        page.wait(lambda: "Alpha" not in server.titles(), "Alpha deleted from the file")
        self.assertEqual(sorted(server.titles()), sorted(["Beta", TITLE]))
        page.wait(lambda: page.row("Alpha") is None, "Alpha gone from the list")

        # A bad entry: the validation message, dismissed by a tap.
        page.tab("Add Movie")
        page.type_into("Length", "13")
        page.tap(page.element('[role="tabpanel"] button', "Add Movie"))
        box = page.element('[role="alertdialog"]')
        page.shot("validation-message")
        self.assertIn(("alertdialog", "Quendrix"), page.accessible())
        page.tap(box.find_element(By.CSS_SELECTOR, "button"))
        page.wait(lambda: page.find('[role="alertdialog"]') is None, "the message dismissed")
        self.assertEqual(len(server.titles()), 2)

        # Closing the sheet ends the session through its teardown.
        page.tap(page.element('button[aria-label="Close"]'))
        page.wait(lambda: "session has ended" in page.d.find_element(By.ID, "status").text,
                  "the page told the session ended")
        self.assertEqual(server.stop(), 0)
        self.assertNotIn(server.token, server.log())

    def test_connection_message_first(self):
        # Nothing listens on port 1: the program's first window is its connection message.
        server = self.serve(env={"QUENDRIX_SERVER": "postgresql://127.0.0.1:1"})
        page = Page(self.driver, server).open()
        box = page.element('[role="alertdialog"]')
        self.assertIn("Could not connect to postgresql://127.0.0.1:1", box.text)
        self.assertIsNone(page.find('[role="tablist"]'))
        page.shot("connection-message")
        page.tap(box.find_element(By.CSS_SELECTOR, "button"))
        # What the program shows next is its own business; this message is gone.
        page.wait(lambda: all("Could not connect" not in t for t in page.texts('[role="alertdialog"]')),
                  "the message dismissed")

    def test_reconnect_keeps_the_form(self):
        server = self.serve()
        page = Page(self.driver, server).open()
        page.tab("Add Movie")
        page.type_into("Title:", "Half typed")
        # The socket drops (a phone asleep); the page comes back to the same session.
        page.d.refresh()
        page.wait(lambda: page.find('[role="tabpanel"]', "Add Movie"), "the same page again")
        page.wait(lambda: page.value("Title:") == "Half typed", "the form kept")
        # Turned to landscape, the sheet fills the new width at once.
        page.d.set_window_size(740, 360)
        page.d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 740, "height": 360, "deviceScaleFactor": 2, "mobile": True})
        page.wait(lambda: abs(page.d.execute_script(
            "return document.querySelector('[data-kind=sheet]').getBoundingClientRect().width") - 740) < 2,
            "the sheet refitted to 740 pixels")
        self.assertTrue(page.no_sideways_scroll())
        page.shot("landscape")
        page.d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 360, "height": 740, "deviceScaleFactor": 2, "mobile": True})

    def test_geometry_and_accessibility(self):
        server = self.serve(seed=[("Gamma", "", 1, 0, 3.0)])
        page = Page(self.driver, server).open()
        page.wait(lambda: page.row("Gamma"), "the list")
        sizes = page.d.execute_script("""
            const px = (s) => parseFloat(getComputedStyle(s).fontSize);
            const h = (s) => s.getBoundingClientRect().height;
            return {
              rows: [...document.querySelectorAll('[role=row]')].map(h),
              tabs: [...document.querySelectorAll('[role=tab]')].map(h),
              fonts: [...document.querySelectorAll('[role=gridcell], [role=tab]')].map(px),
            };""")
        self.assertTrue(all(h >= 32 for h in sizes["rows"] + sizes["tabs"]), sizes)
        self.assertTrue(all(f >= 15 for f in sizes["fonts"]), sizes)
        self.assertEqual(len(page.d.find_elements(By.CSS_SELECTOR, '[role="tablist"] [role="tab"]')), 3)
        self.assertTrue(page.find('[role="columnheader"]', "Title"))
        tree = page.accessible()
        for node in (("tablist", ""), ("tab", "Overview"), ("tab", "Add Movie"),
                     ("tabpanel", "Overview"), ("grid", ""), ("columnheader", "Title"),
                     ("gridcell", "Gamma"), ("button", "Close")):
            self.assertIn(node, tree)
        page.tab("Add Movie")
        page.wait(lambda: ("textbox", "Title:") in page.accessible(), "the title box named")
        tree = page.accessible()
        for node in (("textbox", "Description:"), ("textbox", "User Rating:"),
                     ("button", "Add Movie"), ("button", "Up"), ("tabpanel", "Add Movie")):
            self.assertIn(node, tree)
        for label in ("Title:", "Length", "User Rating:", "Description:"):
            page.edit(label)
        heights = page.d.execute_script(
            "return [...document.querySelectorAll('[role=tabpanel] input, [role=tabpanel] button')]"
            ".map(e => e.getBoundingClientRect().height)")
        self.assertTrue(all(h >= 32 for h in heights), heights)
        # The focused control is the page's focused element.
        page.tap(page.edit("Title:"))
        page.wait(lambda: page.d.switch_to.active_element == page.edit("Title:"), "focus followed")

    def test_two_sessions_and_a_killed_one(self):
        server = self.serve()
        first = Page(self.driver, server).open()
        first.element('[role="tab"]', "Overview")
        # A second page in its own browser: its own session on the same catalogue.
        other = browser()
        try:
            second = Page(other, server).open()
            second.tab("Add Movie")
            second.type_into("Title:", "From the second")
            second.tap(second.element('[role="tabpanel"] button', "Add Movie"))
            second.wait(lambda: "From the second" in server.titles(), "second session's add")
            children = subprocess.run(["pgrep", "-P", str(server.proc.pid)], capture_output=True,
                                      text=True).stdout.split()
            self.assertEqual(len(children), 2, children)
            # Kill the first page's program: the second goes on working.
            first_pid = self.session_pid(server, first)
            os.kill(first_pid, 9)
            first.wait(lambda: "session has ended" in first.d.find_element(By.ID, "status").text,
                       "the first page told its session ended")
            second.type_into("Title:", "Still here")
            second.tap(second.element('[role="tabpanel"] button', "Add Movie"))
            second.wait(lambda: "Still here" in server.titles(), "the second session still adds")
        finally:
            other.quit()

    def socket_status(self, server, **how):
        raw = RawSocket(server, **how)
        raw.close()
        return raw.status

    def session_pid(self, server, page):
        session = page.d.execute_script("return sessionStorage.getItem('quendrix-session')")
        found = re.findall(r"session %s: started \(process (\d+)\)" % session, server.log())
        self.assertTrue(found, server.log())
        return int(found[0])

    def test_refusals(self):
        server = self.serve("--max-sessions=2")
        response, body = server.request("/")
        self.assertEqual(response.status, 403)
        self.assertIn("access token", body)
        response, _ = server.request("/?t=" + "0" * 32)
        self.assertEqual(response.status, 403)
        response, _ = server.request("/?t=" + server.token)
        self.assertEqual(response.status, 303)
        cookie = response.getheader("Set-Cookie")
        for part in ("HttpOnly", "SameSite=Strict", "Path=/"):
            self.assertIn(part, cookie)
        response, _ = server.request("/", {"Cookie": server.cookie()})
        self.assertEqual(response.status, 200)
        policy = response.getheader("Content-Security-Policy")
        self.assertIn("frame-ancestors 'none'", policy)
        self.assertNotIn("unsafe-inline", policy)
        self.assertEqual(response.getheader("X-Content-Type-Options"), "nosniff")

        self.assertEqual(self.socket_status(server, cookie=False), 403)
        self.assertEqual(self.socket_status(server, origin="http://evil.example"), 403)
        malformed = RawSocket(server)
        self.assertEqual(malformed.status, 101)
        malformed.send(b"{not json")
        self.assertEqual(malformed.close_code(), 1007)
        malformed.close()
        # The session cap (2 here): the refused page's session waits for its page to come
        # back, so one more fills the server, and the next visitor is told.
        held = RawSocket(server)
        self.assertEqual(held.status, 101)
        response, body = server.request("/", {"Cookie": server.cookie()})
        self.assertEqual(response.status, 503)
        self.assertIn("busy", body)
        self.assertEqual(self.socket_status(server), 503)
        held.send(b"x" * (64 * 1024))
        self.assertEqual(held.close_code(), 1009)
        held.close()
        log = server.log()
        self.assertIn("refused", log)
        self.assertNotIn(server.token, log)


if __name__ == "__main__":
    BINARY, SHOTS = sys.argv[1], sys.argv[2]
    os.makedirs(SHOTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])
