#!/usr/bin/python3
"""The page on a phone, every day: touch scrolling, a connection that drops, screens of
several sizes, a screen reader's names, whole characters deleted. The same real server,
catalogue and headless Chromium as BrowserTest.py; touch goes by CDP touch events only,
results are read from the DOM and the catalogue. Usage: PhoneTest.py QUENDRIX_BINARY
SCREENSHOT_DIR

Every wait is for a condition the page or the catalogue shows. The pauses are gestures
themselves (a held press, the moves of a swipe), and none is a margin a test relies on.
"""
import os
import sys
import time
import unittest

import BrowserTest as base
from BrowserTest import Page, Server, browser
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

MOVIES = [("Movie %04d" % i, "", 1, 0, (i % 100) / 10) for i in range(2000)]
SIZES = [(320, 640), (360, 740), (412, 915), (740, 360)]


class Phone(Page):
    """The sheet worked by a finger through CDP touch events."""

    def touch(self, kind, points):
        self.d.execute_cdp_cmd("Input.dispatchTouchEvent", {
            "type": kind, "touchPoints": [{"x": x, "y": y} for x, y in points]})

    def swipe(self, x, y0, y1, steps=5):
        # A quick flick: a few moves close together, then the finger lifts.
        self.touch("touchStart", [(x, y0)])
        for i in range(1, steps + 1):
            time.sleep(0.004)
            self.touch("touchMove", [(x, y0 + (y1 - y0) * i / steps)])
        self.touch("touchEnd", [])

    def press(self, x, y, hold=0.0):
        self.touch("touchStart", [(x, y)])
        if hold:
            time.sleep(hold)
        self.touch("touchEnd", [])

    def box(self, el):
        return self.d.execute_script(
            "const r = arguments[0].getBoundingClientRect();"
            "return {x: r.x, y: r.y, w: r.width, h: r.height};", el)

    def centre(self, el):
        b = self.box(el)
        return b["x"] + b["w"] / 2, b["y"] + b["h"] / 2

    def list_body(self):
        return self.element(".q-body")

    def visible_titles(self):
        """The titles of the rows wholly inside the list's view, top to bottom."""
        return self.d.execute_script("""
            const body = document.querySelector('.q-body').getBoundingClientRect();
            return [...document.querySelectorAll('.q-body [role=row]')]
              .filter((r) => { const b = r.getBoundingClientRect();
                               return b.top >= body.top - 1 && b.bottom <= body.bottom + 1; })
              .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)
              .map((r) => r.firstChild.textContent);""")

    def viewed_title(self):
        """The movie the program holds as current, as View Movies shows it."""
        self.tab("View Movies")
        title = self.wait(lambda: self.value("Title:") or None, "a movie viewed")
        self.tab("Overview")
        return title

    def offline(self, yes):
        self.d.execute_cdp_cmd("Network.enable", {})
        self.d.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": yes, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})

    def banner_in_view(self):
        return self.d.execute_script("""
            const s = document.getElementById('status');
            if (!s.textContent || getComputedStyle(s).display === 'none') return false;
            const r = s.getBoundingClientRect();
            return r.top >= 0 && r.bottom <= innerHeight &&
                   document.body.classList.contains('q-offline');""")

    def resize(self, width, height, dark=False):
        self.element('[data-kind="sheet"]')
        self.d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 2, "mobile": True})
        self.d.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": "dark" if dark else "light"}]})
        self.wait(lambda: abs(self.d.execute_script(
            "return document.querySelector('[data-kind=sheet]').getBoundingClientRect().width")
            - width) < 2, "the sheet fitted to %d px" % width)

    def ax_nodes(self):
        self.d.execute_cdp_cmd("Accessibility.enable", {})
        return [n for n in self.d.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
                if not n.get("ignored")]


class PhoneTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        base.TLS = base.make_certificate()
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
        except Exception:
            pass
        for server in self.servers:
            server.stop()

    def serve(self, *extra, seed=None):
        server = Server(*extra)
        if seed:
            server.seed(seed)
        self.servers.append(server)
        return server.start()

    def test_touch_scrolling(self):
        server = self.serve(seed=MOVIES)
        page = Phone(self.driver, server).open()
        page.resize(360, 740)
        page.wait(lambda: page.row("Movie 0000"), "the catalogue listed")
        body = page.list_body()
        b = page.box(body)
        x = b["x"] + b["w"] / 2
        first = page.viewed_title()

        # A swipe that starts on a row scrolls and selects nothing.
        start = page.visible_titles()
        page.swipe(x, b["y"] + b["h"] - 20, b["y"] + 40)
        page.wait(lambda: page.visible_titles() and page.visible_titles()[0] != start[0],
                  "the list scrolled")
        self.assertEqual(page.viewed_title(), first)

        # Flings from there reach the last row; the rows were sent ahead as it went.
        for _ in range(200):
            if "Movie 1999" in page.visible_titles():
                break
            page.swipe(x, b["y"] + b["h"] - 20, b["y"] + 40)
            time.sleep(0.05)
        page.wait(lambda: "Movie 1999" in page.visible_titles(), "the last row in view")
        self.assertLess(len(page.d.find_elements(By.CSS_SELECTOR, ".q-body [role=row]")), 200,
                        "the page holds a window of rows, not the catalogue")
        page.shot("phone-list-end")

        # A tap still selects, the row under the finger, wherever the list was scrolled to.
        row = page.wait(lambda: page.row("Movie 1999"), "the last row drawn")
        page.press(*page.centre(row))
        page.wait(lambda: page.row("Movie 1999").get_attribute("aria-selected") == "true",
                  "the tapped row selected")
        self.assertEqual(page.viewed_title(), "Movie 1999")

        # The thumb, dragged to the middle of its track, brings the middle of the list.
        thumb = page.element(".q-thumb")
        tx, ty = page.centre(thumb)
        page.touch("touchStart", [(tx, ty)])
        self.assertGreaterEqual(page.box(thumb)["w"], 24)
        middle = b["y"] + b["h"] / 2
        for i in range(1, 11):
            page.touch("touchMove", [(tx, ty + (middle - ty) * i / 10)])
        page.touch("touchEnd", [])
        page.wait(lambda: page.visible_titles(), "rows in view")
        shown = int(page.visible_titles()[0].split()[1])
        self.assertTrue(800 <= shown <= 1200, "the thumb's middle shows row %d" % shown)
        # The program's top row followed: a tap there selects the very row tapped.
        target = page.visible_titles()[2]
        page.press(*page.centre(page.row(target)))
        page.wait(lambda: page.row(target) and page.row(target).get_attribute("aria-selected") == "true",
                  "the tapped middle row selected")
        self.assertEqual(page.viewed_title(), target)

        # A still half second is the tap-and-hold; Back closes its menu, not the page.
        page.wait(lambda: target in page.visible_titles(), "the selected row kept in view")
        row = page.row(target)
        page.press(*page.centre(row), hold=0.6)
        menu = page.element('[role="menu"]')
        self.assertEqual(page.d.switch_to.active_element, menu, "the menu takes the focus")
        page.d.back()
        page.wait(lambda: page.find('[role="menu"]') is None, "Back closed the menu")
        self.assertTrue(page.find('[role="tab"]', "Overview"), "still on the page")
        self.assertEqual(len(server.titles()), 2000)

    def test_a_dropped_connection(self):
        server = self.serve("--reattach-time=3")
        page = Phone(self.driver, server).open()
        page.resize(360, 740)
        page.tab("Add Movie")
        el = page.edit("Title:")
        page.tap(el)
        el.send_keys("Half")
        page.wait(lambda: page.value("Title:") == "Half", "typed before the drop")

        # The network goes: the banner at the top of the screen, the sheet dimmed; what is
        # typed meanwhile is kept and arrives, in order, when the session is back.
        page.offline(True)
        page.wait(page.banner_in_view, "the banner in view")
        page.shot("phone-offline")
        page.edit("Title:").send_keys(" and the rest")
        page.offline(False)
        page.wait(lambda: not page.banner_in_view(), "back online")
        page.wait(lambda: page.value("Title:") == "Half and the rest", "nothing typed lost")
        page.type_into("Length hr.", "2")
        page.tap(page.element('[role="tabpanel"] button', "Add Movie"))
        page.wait(lambda: "Half and the rest" in server.titles(), "the whole title in the catalogue")

        # Away longer than the session waits: the card says so, and Start again starts anew.
        page.offline(True)
        page.wait(page.banner_in_view, "the banner again")
        page.wait(lambda: page.ended("lost for longer than the session waits"), "the ended card")
        page.offline(False)
        page.shot("phone-ended")
        page.tap(page.element("#card button"))
        page.tab("Add Movie")
        page.wait(lambda: page.value("Title:") == "", "a fresh session's form")

        # A tab that comes back after its session ended without it (the phone asleep, the
        # page gone) gets a fresh session, and says so.
        page.type_into("Title:", "Left behind")
        page.d.get("about:blank")
        page.wait(lambda: "its page did not come back" in server.log().split("a page attached")[-1],
                  "the left session given up")
        page.open()
        page.wait(lambda: "this is a new one" in page.d.find_element(By.ID, "status").text,
                  "the page said the session is new")
        page.tab("Add Movie")
        page.wait(lambda: page.value("Title:") == "", "the new session's form")

    def test_offline_card_when_the_server_is_gone(self):
        server = self.serve()
        page = Phone(self.driver, server).open()
        page.element('[role="tab"]', "Overview")
        page.wait(lambda: page.d.execute_script(
            "return !!(navigator.serviceWorker && navigator.serviceWorker.controller)"),
            "the page's service worker in charge")
        server.stop()
        page.d.refresh()
        page.wait(lambda: "Quendrix cannot be reached" in page.d.find_element(By.TAG_NAME, "body").text,
                  "the page's own card")
        self.assertTrue(page.find("a", "Start again"))
        page.shot("phone-server-gone")

    def test_screens_names_and_targets(self):
        server = self.serve(seed=MOVIES[:40])
        page = Phone(self.driver, server).open()
        page.element('[role="tab"]', "Overview")
        for width, height in SIZES:
            for dark in (False, True):
                page.resize(width, height, dark)
                for tab in ("Overview", "View Movies", "Add Movie"):
                    with self.subTest(size=(width, height), tab=tab, dark=dark):
                        page.tab(tab)
                        self.check_fits(page, width, height)
                        page.shot("phone-%s-%dx%d-%s" % (tab.replace(" ", "-").lower(), width,
                                                          height, "dark" if dark else "light"))
        page.resize(360, 740)
        page.tab("Add Movie")
        names = {(n["role"]["value"], n.get("name", {}).get("value")): n for n in page.ax_nodes()}
        for node in (("textbox", "Title:"), ("textbox", "Length hr."), ("textbox", "min."),
                     ("spinbutton", "User Rating:"), ("textbox", "Description:")):
            self.assertIn(node, names)
        spin = {p["name"]: p["value"].get("value")
                for p in names[("spinbutton", "User Rating:")].get("properties", [])}
        self.assertEqual((spin.get("valuemin"), spin.get("valuemax")), (0, 10), spin)
        modes = page.d.execute_script(
            "return [...document.querySelectorAll('[role=tabpanel] input')]"
            ".map(e => [e.getAttribute('inputmode'), e.getAttribute('enterkeyhint')])")
        self.assertEqual(modes, [["text", "next"], ["numeric", "next"], ["numeric", "next"],
                                 ["decimal", "next"]])
        page.tab("Overview")
        self.assertIn(("grid", "Overview"), names.keys() | {
            (n["role"]["value"], n.get("name", {}).get("value")) for n in page.ax_nodes()})

    def check_fits(self, page, width, height):
        fit = page.d.execute_script("""
            const doc = document.documentElement;
            const rects = (css) => [...document.querySelectorAll(css)]
              .map((e) => e.getBoundingClientRect()).filter((r) => r.width > 0 && r.height > 0);
            const rows = rects('.q-body [role=row]');
            const targets = rects('[role=tab], .q-close, [role=tabpanel] button, .q-updown button');
            return {
              sideways: doc.scrollWidth > doc.clientWidth,
              tall: doc.scrollHeight,
              small: targets.concat(rows).filter((r) => r.width < 44 || r.height < 43.5)
                            .map((r) => [r.x, r.y, r.width, r.height]),
              overlapping: targets.some((a, i) => targets.some((b, j) => j > i &&
                a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)),
              button: Math.min(...rects('[role=tabpanel] button').map((r) => r.height)),
            };""")
        self.assertFalse(fit["sideways"], "no horizontal scroll")
        self.assertEqual(fit["small"], [], "every target 44 px at least")
        self.assertFalse(fit["overlapping"], "no two targets overlap")
        if fit["tall"] > height + 1 and fit["button"] is not None:
            # Taller than the screen only where a button would be smaller than a finger.
            self.assertLess(fit["button"], 45, "taller than the screen, at %d px" % fit["tall"])

    def test_fields_on_a_phone_keyboard(self):
        server = self.serve()
        page = Phone(self.driver, server).open()
        page.tab("Add Movie")
        title = page.edit("Title:")
        page.tap(title)
        page.wait(lambda: page.d.switch_to.active_element == title, "the title focused")
        # Backspace takes a whole flag, a whole joined family: what was before stays.
        for before, glyph in (("Ab", "\U0001F1EB\U0001F1F7"),
                              ("x", "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466")):
            page.d.execute_script("arguments[0].dispatchEvent(new InputEvent('beforeinput',"
                                  "{inputType: 'insertText', data: arguments[1], cancelable: true,"
                                  " bubbles: true}))", page.edit("Title:"), before + glyph)
            page.wait(lambda: page.value("Title:").endswith(before + glyph), "typed " + before)
            page.edit("Title:").send_keys(Keys.BACKSPACE)
            page.wait(lambda: page.value("Title:").endswith(before) and
                      not page.value("Title:").endswith(glyph), "Backspace after " + before)
        self.assertEqual(page.value("Title:"), "Abx")
        # Enter moves on to the next field; a tap on a lone "0" selects it.
        page.edit("Title:").send_keys(Keys.ENTER)
        page.wait(lambda: page.d.switch_to.active_element == page.edit("Length hr."), "Enter moved on")
        minutes = page.edit("min.")
        page.tap(minutes)
        page.wait(lambda: page.d.execute_script(
            "const e = arguments[0]; return e.value === '0' && e.selectionStart === 0 && "
            "e.selectionEnd === 1", page.edit("min.")), "the lone 0 selected")
        page.edit("min.").send_keys("5")
        page.wait(lambda: page.value("min.") == "5", "typing replaced the 0")
        # Enter goes on field by field. This page has no default button, so on the last
        # field Enter is the program's to ignore, as in the terminal.
        page.type_into("Length hr.", "1")
        rating = page.edit("User Rating:")
        page.tap(rating)
        page.wait(lambda: page.d.switch_to.active_element == rating, "the rating focused")
        rating.send_keys(Keys.ENTER)
        page.wait(lambda: page.d.switch_to.active_element == page.edit("Description:"),
                  "on to the description")
        page.edit("Description:").send_keys(Keys.ENTER)
        page.tap(page.element('[role="tabpanel"] button', "Add Movie"))
        page.wait(lambda: "Abx" in server.titles(), "the movie added")
        self.assertEqual(server.titles(), ["Abx"])


if __name__ == "__main__":
    base.BINARY, base.SHOTS = sys.argv[1], sys.argv[2]
    os.makedirs(base.SHOTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])
