#!/usr/bin/python3
"""The web front-end in a real browser: the real server binary on loopback, a real SQLite
catalogue or the test setup's PostgreSQL server (tools/with-postgres), Debian's headless
Chromium in phone emulation (360 x 740, touch), driven by Selenium. Usage: BrowserTest.py
QUENDRIX_BINARY SCREENSHOT_DIR

Every wait is for a condition the page or the catalogue shows; nothing sleeps in their
place. The one pause is the length of a held touch, which is the gesture itself.
"""
import base64
import hashlib
import shutil
import http.client
import os
import re
import socket
import sqlite3
import ssl
import struct
import subprocess
import sys
import tempfile
import time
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
PG_SCHEMA = ("CREATE TABLE Video (sTitle varchar(255), sDesc text, nHour int, nMinute int, "
             "fRating float)")
TLS = None  # the self-signed certificate of this run: its folder and its key's pin


def make_certificate():
    """A self-signed certificate for 127.0.0.1, and the base64 SHA-256 of its public key,
    which the browser is told to trust alone."""
    folder = tempfile.mkdtemp(prefix="quendrix-tls-")
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                    "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)
    public = subprocess.run(["openssl", "x509", "-in", cert, "-pubkey", "-noout"], check=True,
                            capture_output=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=public,
                         check=True, capture_output=True).stdout
    return {"cert": cert, "key": key,
            "pin": base64.b64encode(hashlib.sha256(der).digest()).decode()}


class Postgres:
    """The test setup's PostgreSQL server, in a schema of this test's own (PGOPTIONS points
    every connection of the server's sessions at it), read back through psql. The password
    goes by environment only, never on a command line."""

    def __init__(self):
        self.url = os.environ["QUENDRIX_TEST_PG_SERVER"]
        self.user = os.environ["QUENDRIX_TEST_PG_USER"]
        self.password = os.environ["QUENDRIX_TEST_PG_PASSWORD"]
        self.port = self.url.rsplit(":", 1)[1]
        self.schema = "quendrix_web_%d" % os.getpid()
        self.psql("DROP SCHEMA IF EXISTS %s CASCADE; CREATE SCHEMA %s" % (self.schema, self.schema))

    def env(self, password=None):
        return {"QUENDRIX_SERVER": self.url, "QUENDRIX_USER": self.user,
                "QUENDRIX_PASSWORD": password or self.password,
                "PGOPTIONS": "-c search_path=" + self.schema}

    def psql(self, sql):
        env = dict(os.environ, PGPASSWORD=self.password, PGOPTIONS="-c search_path=" + self.schema)
        done = subprocess.run(["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h",
                               "127.0.0.1", "-p", self.port, "-U", self.user, "-d", "test", "-c", sql],
                              env=env, capture_output=True, text=True, timeout=WAIT)
        if done.returncode != 0:
            raise AssertionError("psql failed: " + done.stderr)
        return done.stdout.splitlines()

    def drop(self):
        self.psql("DROP SCHEMA IF EXISTS %s CASCADE" % self.schema)


class Server:
    """One `quendrix --web` on a free loopback port, with its own folders."""

    def __init__(self, *extra, env=None, pg=None):
        self.pg = pg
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
        self.env.update(pg.env() if pg else {})
        self.env.update(env or {})
        self.extra = extra
        self.proc = None
        self.output = None  # what the server printed, once it has stopped

    @property
    def catalogue(self):
        return os.path.join(self.data, "test.db")

    def seed(self, movies):
        if self.pg:
            rows = ", ".join("('%s', '%s', %d, %d, %s)" % m for m in movies)
            self.pg.psql(PG_SCHEMA + "; INSERT INTO Video VALUES " + rows)
            return
        with sqlite3.connect(self.catalogue) as db:
            db.execute(SCHEMA)
            db.executemany("INSERT INTO Video VALUES (?, ?, ?, ?, ?)", movies)

    def titles(self):
        if self.pg:
            return self.pg.psql("SELECT sTitle FROM Video")
        if not os.path.exists(self.catalogue):
            return []
        with sqlite3.connect(self.catalogue) as db:
            return [row[0] for row in db.execute("SELECT sTitle FROM Video")]

    def start(self):
        self.proc = subprocess.Popen([BINARY, "--web=127.0.0.1:0", *self.extra], env=self.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        for line in self.proc.stdout:
            found = re.search(r"(https?://127\.0\.0\.1:(\d+))/\?t=([0-9a-f]{32})", line)
            if found:
                self.base, self.port, self.token = found.group(1), int(found.group(2)), found.group(3)
                return self
        raise AssertionError("the server printed no address: " + self.proc.stderr.read())

    def stop(self):
        """SIGTERM; the server ends every session through its teardown, then itself."""
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=WAIT)
        if self.proc and self.output is None:
            self.output = self.proc.stdout.read() + self.proc.stderr.read()
        return self.proc.returncode

    def log(self):
        path = os.path.join(self.dir.name, "state", "quendrix", "diagnostics.log")
        if not os.path.exists(path):
            return ""
        with open(path, encoding="utf-8") as log:
            return log.read()

    def request(self, path, headers=None, plain=False):
        """A GET as the server is served (over TLS pinned to its certificate), or `plain`."""
        if self.base.startswith("https:") and not plain:
            pinned = ssl.create_default_context(cafile=TLS["cert"])
            connection = http.client.HTTPSConnection("127.0.0.1", self.port, timeout=WAIT,
                                                     context=pinned)
        else:
            connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=WAIT)
        connection.request("GET", path, headers=headers or {})
        response = connection.getresponse()
        body = response.read().decode("utf-8", "replace")
        connection.close()
        return response, body

    def cookie(self):
        """The cookie of a device paired with the start token, the first time it is asked."""
        if not getattr(self, "paired", None):
            response, _ = self.request("/?t=" + self.token)
            self.paired = response.getheader("Set-Cookie").split(";", 1)[0]
        return self.paired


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


def browser(profile=None):
    """Chromium with a profile of its own, or the one given (a browser restarted on it keeps
    its cookies)."""
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run",
                 "--disable-dev-shm-usage",
                 # The test server's own certificate, and no other, is trusted.
                 "--ignore-certificate-errors-spki-list=" + TLS["pin"]):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    profile = profile or tempfile.mkdtemp(prefix="quendrix-chromium-")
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
            # The end of the server's log says most about why.
            raise AssertionError("never happened: %s\n(server log ends)\n%s"
                                 % (what, self.server.log()[-3000:])) from e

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
        """The text box the page names `label` (all its labels, as a screen reader reads)."""
        def labelled():
            for el in self.d.find_elements(By.CSS_SELECTOR, '[role="tabpanel"] input, [role="tabpanel"] textarea'):
                refs = (el.get_attribute("aria-labelledby") or "").split()
                if refs and " ".join(self.d.find_element(By.ID, r).text for r in refs) == label:
                    return el
            return None
        return self.wait(labelled, "a text box labelled " + label)

    def ended(self, why):
        """Whether the card that says the session ended is shown, saying `why`."""
        card = self.d.find_element(By.ID, "card")
        return card.is_displayed() and why in card.text and "Start again" in card.text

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


# A beforeinput event as a phone's keyboard sends it: `target` is its target range, in a
# text node standing where a browser keeps the field's text; `selection` is set first.
INPUT_EVENT = """
const [el, inputType, data, target, selection] = arguments;
if (selection) el.setSelectionRange(selection[0], selection[1]);
const init = {inputType, data, cancelable: true, bubbles: true};
let text = null;
if (target) {
  text = document.createTextNode(el.value);
  el.append(text);
  init.targetRanges = [new StaticRange({startContainer: text, startOffset: target[0],
                                        endContainer: text, endOffset: target[1]})];
}
el.dispatchEvent(new InputEvent('beforeinput', init));
if (text) text.remove();
"""


def postgres_configured():
    return bool(os.environ.get("QUENDRIX_TEST_PG_SERVER"))


class BrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        global TLS
        TLS = make_certificate()
        cls.driver = browser()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(os.path.dirname(TLS["cert"]), ignore_errors=True)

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

    def serve(self, *extra, env=None, seed=None, pg=None):
        server = Server(*extra, env=env, pg=pg)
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
        page.type_into("Length hr.", "1")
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
        page.type_into("Length hr.", "13")
        page.tap(page.element('[role="tabpanel"] button', "Add Movie"))
        box = page.element('[role="alertdialog"]')
        page.shot("validation-message")
        self.assertIn(("alertdialog", "Quendrix"), page.accessible())
        page.tap(box.find_element(By.CSS_SELECTOR, "button"))
        page.wait(lambda: page.find('[role="alertdialog"]') is None, "the message dismissed")
        self.assertEqual(len(server.titles()), 2)

        # Closing the sheet ends the session through its teardown.
        page.tap(page.element('button[aria-label="Close"]'))
        page.wait(lambda: page.ended("The session was closed."), "the page told the session ended")
        page.shot("ended")
        self.assertEqual(server.stop(), 0)
        self.assertNotIn(server.token, server.log())

    def test_connection_message_first(self):
        # Nothing listens on port 1; the test setup's server refuses a wrong password. Either
        # way the program's first window is its connection message.
        cases = [("connection-message", {"QUENDRIX_SERVER": "postgresql://127.0.0.1:1"},
                  "Could not connect to postgresql://127.0.0.1:1", None)]
        if postgres_configured():
            pg = Postgres()
            self.addCleanup(pg.drop)
            wrong = "wrong" + os.urandom(8).hex()
            cases.append(("connection-message-postgres", pg.env(password=wrong),
                          "Could not connect to " + pg.url, wrong))
        for shot, env, message, secret in cases:
            with self.subTest(shot):
                server = self.serve(env=env)
                page = Page(self.driver, server).open()
                box = page.element('[role="alertdialog"]')
                self.assertIn(message, box.text)
                self.assertIsNone(page.find('[role="tablist"]'))
                page.shot(shot)
                page.tap(box.find_element(By.CSS_SELECTOR, "button"))
                # What the program shows next is its own business; this message is gone.
                page.wait(lambda: all("Could not connect" not in t
                                      for t in page.texts('[role="alertdialog"]')),
                          "the message dismissed")
                if secret:
                    server.stop()
                    self.assertNotIn(secret, server.log() + server.output)

    def test_road_on_postgres(self):
        """Add, list and delete by touch on the test setup's PostgreSQL server, its table
        checked after each write; the password reaches neither the page nor any log line."""
        if not postgres_configured():
            self.skipTest("no PostgreSQL test server: run under tools/with-postgres")
        pg = Postgres()
        self.addCleanup(pg.drop)
        server = self.serve(pg=pg, seed=[("Alpha", "first", 1, 30, 5.0),
                                         ("Beta", "second", 2, 0, 6.5)])
        page = Page(self.driver, server).open()
        page.wait(lambda: page.row("Beta"), "the server's table listed")
        page.tab("Add Movie")
        page.type_into("Title:", TITLE)
        page.type_into("Length hr.", "1")
        page.tap(page.element('[role="tabpanel"] button', "Add Movie"))
        page.wait(lambda: TITLE in server.titles(), "the movie in the server's table")
        self.assertEqual(server.titles().count(TITLE), 1)
        page.tab("Overview")
        page.wait(lambda: page.row(TITLE), "the new movie listed")
        page.tap(page.wait(lambda: page.row("Alpha"), "Alpha listed"), hold=1.0)
        page.tap(page.element('[role="menuitem"]', "Delete"))
        page.wait(lambda: "Alpha" not in server.titles(), "Alpha deleted from the server's table")
        self.assertEqual(sorted(server.titles()), sorted(["Beta", TITLE]))
        page.wait(lambda: page.row("Alpha") is None, "Alpha gone from the list")
        page.shot("postgres-overview")
        self.assertNotIn(pg.password, page.d.page_source)
        self.assertEqual(server.stop(), 0)
        self.assertIn("ended with status 0", server.log())
        self.assertNotIn(pg.password, server.log() + server.output)

    def test_tls(self):
        server = self.serve("--tls-cert=" + TLS["cert"], "--tls-key=" + TLS["key"])
        self.assertTrue(server.base.startswith("https://"), server.base)
        # Plain HTTP on the TLS port is told to use HTTPS, and the server goes on.
        response, body = server.request("/?t=" + server.token, plain=True)
        self.assertEqual(response.status, 400)
        self.assertIn("HTTPS only", body)
        self.assertIsNone(response.getheader("Set-Cookie"))
        # A client that trusts this certificate alone: the cookie is Secure as well.
        response, _ = server.request("/?t=" + server.token)
        self.assertEqual(response.status, 303)
        cookie = response.getheader("Set-Cookie")
        for part in ("Secure", "HttpOnly", "SameSite=Strict"):
            self.assertIn(part, cookie)
        # The page over https, its socket over wss: a tap goes there and back.
        page = Page(self.driver, server).open()
        page.tab("Add Movie")
        self.assertEqual(page.d.execute_script("return location.protocol"), "https:")
        self.assertIsNone(server.proc.poll())
        self.assertIn("a plain HTTP request on the TLS port was refused", server.log())

    def test_reattach_time_ends_a_dropped_session(self):
        server = self.serve("--reattach-time=1")
        page = Page(self.driver, server).open()
        page.tab("Add Movie")
        page.type_into("Title:", "Half typed")
        first = self.session_id(page)
        pid = self.session_pid(server, page)
        # The phone's socket goes and stays away past the reattach time.
        page.d.get("about:blank")
        page.wait(lambda: "session %s: ending: its page did not come back" % first in server.log(),
                  "the dropped session given up")
        page.wait(lambda: "session %s: the program ended with status 0" % first in server.log(),
                  "the program's normal teardown")
        self.assertIn("[session %s] web session: the server ended the session" % first, server.log())
        with self.assertRaises(ProcessLookupError):
            os.kill(pid, 0)
        # The next visit starts afresh.
        page.open()
        page.tab("Add Movie")
        self.assertNotEqual(self.session_id(page), first)
        page.wait(lambda: page.value("Title:") == "", "a fresh form")

    def test_idle_time_ends_a_session_without_input(self):
        idle = 2
        server = self.serve("--idle-time=%d" % idle)
        times = [time.monotonic()]
        page = Page(self.driver, server).open()
        page.element('[role="tab"]', "Overview")
        # Taps more often than the idle time, for longer than it, keep the session.
        while times[-1] - times[0] < 2 * idle:
            page.tab(("Add Movie", "Overview")[len(times) % 2])
            times.append(time.monotonic())
        # Each tap went between the ends of the taps before and after it.
        longest = max(b - a for a, b in zip(times, times[2:]))
        if longest < idle:  # on a machine that stalled longer, this shows nothing either way
            self.assertNotIn("ending: idle", server.log())
            self.assertEqual(page.d.find_element(By.ID, "status").text, "")
        # Without input it ends, through the program's teardown, and the page says so.
        session = self.session_id(page)
        page.wait(lambda: page.ended("ended after a long time without input"),
                  "the page told the idle session ended")
        self.assertTrue(page.d.execute_script(
            "return document.getElementById('card').getBoundingClientRect().bottom <= innerHeight"),
            "the message is in view, not below where the sheet was")
        page.shot("idle-ended")
        self.assertIn("session %s: ending: idle for too long" % session, server.log())
        # The program's teardown finishes after the page was told; its status comes later.
        page.wait(lambda: "session %s: the program ended with status 0" % session in server.log(),
                  "the program's normal teardown")

    def test_autocorrect_replaces_the_word(self):
        server = self.serve()
        page = Page(self.driver, server).open()
        page.tab("Add Movie")
        el = page.edit("Title:")
        page.tap(el)
        page.wait(lambda: page.d.switch_to.active_element == el, "the title focused")
        # (inputType, data, target range, selection set first, text after, caret after); the
        # offsets are the field's own (UTF-16), where the emoji counts two.
        steps = [
            ("insertText", "😀 teh catt dog", None, None, "😀 teh catt dog", 15),
            ("insertReplacementText", "the", (3, 6), None, "😀 the catt dog", 6),
            # No target range: the word the browser selected is the one replaced.
            ("insertReplacementText", "cat", None, (7, 11), "😀 the cat dog", 10),
            ("deleteWordBackward", None, (10, 14), None, "😀 the cat", 10),
        ]
        for kind, data, target, selection, text, caret in steps:
            page.d.execute_script(INPUT_EVENT, el, kind, data, target, selection)
            page.wait(lambda: page.value("Title:") == text and
                      el.get_property("selectionStart") == caret,
                      "%s leaves %r, the caret at %d" % (kind, text, caret))
        page.tap(page.element('[role="tabpanel"] button', "Add Movie"))
        page.wait(lambda: "😀 the cat" in server.titles(), "the corrected title in the catalogue")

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
                     ("tabpanel", "Overview"), ("grid", "Overview"), ("columnheader", "Title"),
                     ("gridcell", "Gamma"), ("button", "Close")):
            self.assertIn(node, tree)
        page.tab("Add Movie")
        page.wait(lambda: ("textbox", "Title:") in page.accessible(), "the title box named")
        tree = page.accessible()
        for node in (("textbox", "Description:"), ("spinbutton", "User Rating:"),
                     ("button", "Add Movie"), ("button", "Up"), ("tabpanel", "Add Movie")):
            self.assertIn(node, tree)
        for label in ("Title:", "Length hr.", "min.", "User Rating:", "Description:"):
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
            first.wait(lambda: first.ended("The session was closed."),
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

    def session_id(self, page):
        return page.wait(lambda: page.d.execute_script(
            "return sessionStorage.getItem('quendrix-session')"), "the page's session id")

    def session_pid(self, server, page):
        session = self.session_id(page)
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
