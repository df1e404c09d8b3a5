#!/usr/bin/python3
"""Flinging the Overview list on a phone: the real server on loopback, a catalogue of
10^4 movies on SQLite, Debian's headless Chromium in phone emulation (360 x 740, touch),
flicks sent as CDP touch events (not a test: it prints figures and checks nothing but
that the list reached its end).

    bench/web/fling_bench.py BUILD/app/quendrix [--movies N] [--flicks N]

While the flicks run, the page counts on every animation frame:
  - frames with a blank row: a row position inside the list's view with no row drawn
    (goal 0: the rows are sent ahead of the view, so a fling finds them there);
  - the time between frames, its median and p95 (goal: p95 at most 16.7 ms, one frame of
    a 60 Hz screen, on this machine's headless Chromium);
and the bytes of the program's messages the page received, per screenful scrolled.
"""
import argparse
import os
import re
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

SCHEMA = ("CREATE TABLE Video (sTitle nvarchar(255), sDesc ntext, nHour int, nMinute int, "
          "fRating float)")

# Injected once the list is drawn: samples every frame until told to stop.
SAMPLER = """
const body = document.querySelector('.q-body');
window.__fling = {frames: [], blank: 0, bytes: 0, start: body.scrollTop, running: true};
const f = window.__fling;
const socket = ws;
const handler = socket.onmessage;
socket.onmessage = (e) => { f.bytes += new TextEncoder().encode(e.data).length; handler(e); };
let last = performance.now();
function frame(now) {
  if (!f.running) return;
  f.frames.push(now - last);
  last = now;
  const view = body.getBoundingClientRect();
  const px = rowPx();
  const first = Math.floor(body.scrollTop / px);
  const shown = Math.ceil(body.clientHeight / px);
  const drawn = new Set([...body.querySelectorAll('[role=row]')].map((r) => Number(r.dataset.index)));
  const count = nodes.get(Number(body.closest('.q-list').dataset.id)).n;
  for (let i = first; i < Math.min(count, first + shown); ++i) {
    if (!drawn.has(i)) { f.blank += 1; break; }
  }
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
"""


def start_server(binary, env):
    proc = subprocess.Popen([binary, "--web=127.0.0.1:0"], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    for line in proc.stdout:
        found = re.search(r"(http://127\.0\.0\.1:\d+/\?t=[0-9a-f]{32})", line)
        if found:
            return proc, found.group(1)
    raise SystemExit("the server printed no address")


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run",
                 "--disable-dev-shm-usage"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_argument("--user-data-dir=" + tempfile.mkdtemp(prefix="quendrix-bench-chromium-"))
    options.add_experimental_option("mobileEmulation", {
        "deviceMetrics": {"width": 360, "height": 740, "pixelRatio": 2.0, "touch": True}})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def touch(driver, kind, points):
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
        "type": kind, "touchPoints": [{"x": x, "y": y} for x, y in points]})


def flick(driver, x, y0, y1):
    touch(driver, "touchStart", [(x, y0)])
    for i in range(1, 6):
        time.sleep(0.004)
        touch(driver, "touchMove", [(x, y0 + (y1 - y0) * i / 5)])
    touch(driver, "touchEnd", [])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--movies", type=int, default=10_000)
    parser.add_argument("--flicks", type=int, default=400)
    args = parser.parse_args()

    folder = tempfile.TemporaryDirectory(prefix="quendrix-fling-")
    data = os.path.join(folder.name, "data")
    os.makedirs(data)
    with sqlite3.connect(os.path.join(data, "test.db")) as db:
        db.execute(SCHEMA)
        db.executemany("INSERT INTO Video VALUES (?, ?, ?, ?, ?)",
                       [("Movie %05d" % i, "", 1, 30, (i % 100) / 10) for i in range(args.movies)])
    env = dict(os.environ, HOME=folder.name, XDG_CONFIG_HOME=os.path.join(folder.name, "config"),
               XDG_STATE_HOME=os.path.join(folder.name, "state"), QUENDRIX_SERVER="sqlite:" + data)
    server, address = start_server(args.binary, env)
    driver = browser()
    try:
        driver.get(address)
        deadline = time.monotonic() + 30
        while not driver.execute_script("return !!document.querySelector('.q-body [role=row]')"):
            if time.monotonic() > deadline:
                raise SystemExit("the list was never drawn")
            time.sleep(0.05)
        box = driver.execute_script(
            "const r = document.querySelector('.q-body').getBoundingClientRect();"
            "return [r.x + r.width / 2, r.y + 40, r.bottom - 20];")
        driver.execute_script(SAMPLER)
        started = time.monotonic()
        at_end = "const b = document.querySelector('.q-body');" \
                 "return b.scrollTop + b.clientHeight >= b.scrollHeight - 1;"
        flicks = 0
        while flicks < args.flicks and not driver.execute_script(at_end):
            flick(driver, box[0], box[2], box[1])
            flicks += 1
            time.sleep(0.05)
        # The last fling runs out before the figures are read.
        time.sleep(1.5)
        reached = driver.execute_script(at_end)
        f = driver.execute_script("window.__fling.running = false; return window.__fling;")
        scrolled = driver.execute_script(
            "const b = document.querySelector('.q-body'); return [b.scrollTop, b.clientHeight];")
        elapsed = time.monotonic() - started
    finally:
        driver.quit()
        server.terminate()
        server.wait(timeout=20)
    frames = sorted(f["frames"][1:])
    screens = (scrolled[0] - f["start"]) / scrolled[1]
    p95 = frames[int(0.95 * (len(frames) - 1))] if frames else float("nan")
    print("fling over %d movies: %d flicks in %.1f s, %s the last row" % (
        args.movies, flicks, elapsed, "reached" if reached else "did not reach"))
    print("  frames with a blank row: %d of %d (goal 0)" % (f["blank"], len(frames)))
    print("  frame time: median %.1f ms, p95 %.1f ms (goal: p95 at most 16.7 ms)" % (
        statistics.median(frames) if frames else float("nan"), p95))
    print("  received: %d bytes over %.0f screenfuls, %.0f bytes per screenful scrolled" % (
        f["bytes"], screens, f["bytes"] / screens if screens else float("nan")))
    return 0 if reached else 1


if __name__ == "__main__":
    sys.exit(main())
