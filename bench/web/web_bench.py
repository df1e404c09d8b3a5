#!/usr/bin/python3
"""The web front-end's figures, against the real server on loopback, beside the terminal
display's in the same run (not a test: it prints numbers and checks nothing but that every
add landed once).

    bench/web/web_bench.py BUILD/app/quendrix [--keys N] [--sessions N] [--adds N] [--start]

--start measures a session's start (2.) alone.

1. Key to changed screen, web against terminal: one catalogue of 1,000 movies on SQLite,
   used at once by one browser session of the server and by the terminal program in a
   pseudo-terminal of our own. The same keys go to both, one web key then one terminal
   key, so that both see the same load: N Down keys on the Overview list, then N
   characters typed into the Add Movie title. Each key is timed from its send until the
   client holds the changed screen:
     web       the key or text message written to the WebSocket, until the scene updates
               received and applied show it (the new row selected and the one before it
               not; the edit holding the text typed so far);
     terminal  the key's bytes written to the pseudo-terminal, until the output read
               back and fed to a terminal emulator (pyte, Debian's python3-pyte) shows
               the same on the emulated screen (the row drawn as the selected row is and
               the one before it as the others; the last characters typed just before
               the cursor, which stands at the title's caret).
   Median and p90 of each side, their ratios (web / terminal) against the goal of 2x,
   and the bytes the web client received per character typed (goal: under 1 KiB). The
   emulator is Python, slower than a real terminal's; its share of each terminal key is
   timed apart and the ratio is given against the terminal's time without it as well.
2. A session's start, from the WebSocket opened to the Overview drawn on an empty
   catalogue, in turns with `sqlite3 FILE 'select 1'` (goal: within 1.5x).
3. Sessions at scale: 16 sessions at once on one SQLite catalogue of 1,000, 100,000 and
   1,000,000 movies; the unique (private) memory of each session's program (goal at
   100,000: at most 24 MiB), and the server's own private memory before the sessions and
   after they ended (goal: flat, at most 4 MiB more).
4. With QUENDRIX_TEST_PG_SERVER/USER/PASSWORD (tools/with-postgres): that many sessions
   add movies at once on one PostgreSQL catalogue; every add must land exactly once.
   The private memory of each session's program is read from /proc meanwhile.
Every goal prints a verdict; a missed one makes the exit status 1.
"""
import argparse
import base64
import fcntl
import json
import os
import pty
import re
import select
import signal
import socket
import sqlite3
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

import pyte

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "support"))
from web_session import pair  # noqa: E402


def start_server(binary, env, extra=()):
    proc = subprocess.Popen([binary, "--web=127.0.0.1:0", *extra], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    for line in proc.stdout:
        m = re.search(r"http://127\.0\.0\.1:(\d+)/\?t=([0-9a-f]{32})", line)
        if m:
            return proc, int(m.group(1)), pair(int(m.group(1)), m.group(2))
    raise SystemExit("the server printed no address")


class Client:
    """A page of our own: a WebSocket and the scene the program has sent."""

    def __init__(self, port, cookie):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        key = base64.b64encode(os.urandom(16)).decode()
        head = ("GET /ws HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n"
                "Origin: http://127.0.0.1:%d\r\nCookie: %s\r\n\r\n") % (port, key, port, cookie)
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
                # A node already here comes as what changed of it (None: the key is gone).
                old = self.nodes.get(node["id"])
                merged = {**old, **node} if old and old.get("k") == node.get("k") else node
                self.nodes[node["id"]] = {k: v for k, v in merged.items() if v is not None}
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


class Terminal:
    """The terminal program in a pseudo-terminal of our own, its screen kept by pyte."""

    def __init__(self, binary, env, width=80, height=24):
        env = dict(env, TERM="xterm-256color", LANG="C.UTF-8")
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", height, width, 0, 0))
            os.execve(binary, [binary], env)
        self.screen = pyte.Screen(width, height)
        self.stream = pyte.ByteStream(self.screen)
        self.emulating = 0.0  # seconds spent in the emulator, reading what came back
        self.lines = [""] * height

    def send(self, data):
        os.write(self.fd, data)

    def until(self, condition, what="the screen"):
        deadline = time.monotonic() + 30
        while not condition():
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("the terminal: waited too long for " + what + ":\n" +
                                   "\n".join(self.lines))
            if select.select([self.fd], [], [], left)[0]:
                data = os.read(self.fd, 65536)
                start = time.perf_counter()
                self.stream.feed(data)
                self._take_changed_lines()
                self.emulating += time.perf_counter() - start

    def _take_changed_lines(self):
        # The text of only the lines the output changed, so that looking at the screen
        # costs next to nothing beside the reading.
        for y in self.screen.dirty:
            if y < len(self.lines):
                row = self.screen.buffer[y]
                self.lines[y] = "".join(row[x].data for x in range(self.screen.columns))
        self.screen.dirty.clear()

    def find(self, text):
        for y, line in enumerate(self.lines):
            x = line.find(text)
            if x >= 0:
                return x, y
        return None

    def before_cursor(self, text):
        """The text ends where the cursor stands (an edit's caret after what was typed)."""
        x, y = self.screen.cursor.x, self.screen.cursor.y
        return self.lines[y][:x].endswith(text)

    def look(self, text):
        """How the text's first cell is drawn: reverse and background."""
        at = self.find(text)
        if at is None:
            return None
        cell = self.screen.buffer[at[1]][at[0]]
        return cell.reverse, cell.bg

    def close(self):
        self.send(b"\x11")  # Ctrl+Q
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if os.waitpid(self.pid, os.WNOHANG)[0]:
                break
            if select.select([self.fd], [], [], 0.1)[0]:
                try:
                    os.read(self.fd, 65536)
                except OSError:
                    pass
        else:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)


def title(i):
    return "Movie %04d" % i


def web_selected(c, i):
    """Movie i shows selected in the web list, the one before it not."""
    lst = c.find("list")
    if not lst:
        return False
    state = {}
    for row, flags in zip(lst.get("rw", []), lst.get("fl", [])):
        state[row[0]] = flags & 1
    return state.get(title(i)) == 1 and (i == 0 or state.get(title(i - 1)) == 0)


def summary(times):
    times = sorted(times)
    return statistics.median(times), times[min(len(times) - 1, int(len(times) * 0.9))]


MISSED = []


def verdict(what, met):
    """Notes a goal's verdict for the exit status; answers its word."""
    if not met:
        MISSED.append(what)
    return "met" if met else "MISSED"


def spread(values):
    values = sorted(values)
    return values[0], statistics.median(values), values[-1]


def report(what, web, term, emulating):
    wm, wp = summary(web)
    tm, tp = summary(term)
    # The terminal program's own part: what the emulator in this script took, left out.
    own_m, own_p = summary([t - e for t, e in zip(term, emulating)])

    def ratio(m, p, judged):
        met = wm / m <= 2 and wp / p <= 2
        return "%.2fx median, %.2fx p90: %s" % (
            wm / m, wp / p, verdict(what, met) if judged else ("met" if met else "missed"))

    print("%s\n    web      median %6.2f ms, p90 %6.2f ms\n"
          "    terminal median %6.2f ms, p90 %6.2f ms; without the emulator reading the output "
          "median %.2f ms, p90 %.2f ms\n"
          "    web/terminal %s (goal: within 2x); against the terminal without its emulator %s"
          % (what, wm, wp, tm, tp, own_m, own_p, ratio(tm, tp, True), ratio(own_m, own_p, False)))


def timed(send, wait):
    start = time.perf_counter()
    send()
    wait()
    return (time.perf_counter() - start) * 1000


def timed_term(term, send, wait, emulating):
    """Times a terminal key; keeps apart the part the emulator took to read the output."""
    before = term.emulating
    total = timed(send, wait)
    emulating.append((term.emulating - before) * 1000)
    return total


def key_to_screen(binary, keys):
    keys = min(keys, 999)  # a Down for each movie after the first
    with tempfile.TemporaryDirectory() as base:
        data = os.path.join(base, "data")
        os.makedirs(data)
        with sqlite3.connect(os.path.join(data, "test.db")) as db:
            db.execute("CREATE TABLE Video (sTitle nvarchar(255), sDesc ntext, nHour int, "
                       "nMinute int, fRating float)")
            db.executemany("INSERT INTO Video VALUES (?, '', 1, 30, 5.0)",
                           [(title(i),) for i in range(1000)])
        env = catalogue_env(base)
        env["QUENDRIX_SERVER"] = "sqlite:" + data
        proc, port, cookie = start_server(binary, env)
        term = Terminal(binary, env)
        try:
            c = Client(port, cookie)
            c.until(lambda: web_selected(c, 0), "the Overview")
            # The first row is drawn as selected; the second as every other row.
            term.until(lambda: term.look(title(0)) and term.look(title(1)) and
                       term.look(title(0)) != term.look(title(1)) and term.find("Ctrl+Q"),
                       "the Overview")
            selected = term.look(title(0))
            web_down, term_down, down_emulating = [], [], []
            for i in range(1, keys + 1):
                web_down.append(timed(lambda: c.send({"t": "key", "k": "ArrowDown", "m": 0}),
                                      lambda: c.until(lambda: web_selected(c, i))))
                term_down.append(timed_term(term, lambda: term.send(b"\x1b[B"),
                                       lambda: term.until(
                                           lambda: term.look(title(i)) == selected and
                                           term.look(title(i - 1)) not in (None, selected)),
                                            down_emulating))

            c.tab("Add Movie")
            c.focus_title()
            term.send(b"\x1b3")  # Alt+3: the title has the focus there
            term.until(lambda: term.find("Clear Fields"), "the Add Movie page")
            web_char, term_char, char_emulating, sizes = [], [], [], []
            for i in range(keys):
                # Letters in turn, so that the newest ones tell this key's screen from the
                # last one's even where the edit has scrolled its start out of sight.
                typed = "".join(chr(ord("a") + j % 26) for j in range(i + 1))
                before = c.received
                web_char.append(timed(lambda: c.send({"t": "text", "s": typed[-1]}),
                                      lambda: c.until(lambda: c.title_edit().get("tx") == typed)))
                sizes.append(c.received - before)
                term_char.append(timed_term(term, lambda: term.send(typed[-1].encode()),
                                            lambda: term.until(
                                                lambda: term.before_cursor(typed[-8:])),
                                            char_emulating))
            print("key to changed screen, %d keys of each kind on 1,000 movies, web and terminal "
                  "in turn:" % keys)
            report("  Down on the Overview list", web_down, term_down, down_emulating)
            report("  character into Add Movie", web_char, term_char, char_emulating)
            mean = statistics.mean(sizes)
            print("  web bytes received per character typed: mean %.0f, max %d: %s (goal: under "
                  "1 KiB)" % (mean, max(sizes), verdict("bytes per character", max(sizes) < 1024)))
        finally:
            term.close()
            proc.terminate()
            proc.wait()


def private_kib(pid):
    """The memory the process has to itself, without the shared libraries it maps."""
    total = 0
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith(("Private_Clean:", "Private_Dirty:")):
                    total += int(line.split()[1])
    except OSError:
        pass
    return total


def make_catalogue(folder, rows):
    """<folder>/test.db with `rows` movies, made once."""
    path = os.path.join(folder, "test.db")
    if os.path.exists(path):
        return
    os.makedirs(folder, exist_ok=True)
    partial = path + ".part"
    if os.path.exists(partial):
        os.remove(partial)
    with sqlite3.connect(partial) as db:
        db.execute("CREATE TABLE Video (sTitle nvarchar(255), sDesc ntext, nHour int, "
                   "nMinute int, fRating float)")
        db.executemany("INSERT INTO Video VALUES (?, 'A description of a film', 1, 30, ?)",
                       ((title(i), (i % 21) / 2) for i in range(rows)))
    os.rename(partial, path)


def time_command(argv):
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return (time.perf_counter() - start) * 1000


def session_start(binary, pairs):
    with tempfile.TemporaryDirectory() as base:
        data = os.path.join(base, "data")
        make_catalogue(data, 0)
        env = catalogue_env(base)
        env["QUENDRIX_SERVER"] = "sqlite:" + data
        proc, port, cookie = start_server(binary, env)
        starts, plain = [], []
        try:
            for _ in range(pairs):
                start = time.perf_counter()
                c = Client(port, cookie)
                c.until(lambda: c.find("list") is not None and c.find("tabs") is not None,
                        "the Overview")
                starts.append((time.perf_counter() - start) * 1000)
                c.sock.close()
                plain.append(time_command(["sqlite3", os.path.join(data, "test.db"), "select 1"]))
                # The session ends with its socket; the next one starts on a quiet server.
                deadline = time.monotonic() + 10
                while children(proc.pid) and time.monotonic() < deadline:
                    time.sleep(0.02)
        finally:
            proc.terminate()
            proc.wait()
    low, mid, high = spread([a / b for a, b in zip(starts, plain)])
    print("session start to the Overview, empty catalogue, against sqlite3 'select 1', %d pairs "
          "in turns:\n    session median %.2f ms, sqlite3 median %.2f ms; ratio min/median/max "
          "%.2f %.2f %.2f (goal: within 1.5x): %s" % (
              pairs, statistics.median(starts), statistics.median(plain), low, mid, high,
              verdict("session start", mid <= 1.5)))


def sessions_at_scale(binary, cache, sizes, sessions):
    print("%d sessions at once on one SQLite catalogue (private memory of each session's "
          "program; the server's own before and after):" % sessions)
    for rows in sizes:
        data = os.path.join(cache, "movies-%d" % rows)
        make_catalogue(data, rows)
        with tempfile.TemporaryDirectory() as base:
            env = catalogue_env(base)
            env["QUENDRIX_SERVER"] = "sqlite:" + data
            proc, port, cookie = start_server(binary, env, ["--max-sessions=%d" % sessions])
            try:
                time.sleep(0.2)
                server_before = private_kib(proc.pid)
                clients = [Client(port, cookie) for _ in range(sessions)]
                for c in clients:
                    c.until(lambda: web_selected(c, 0), "the Overview")
                unique = [private_kib(p) for p in children(proc.pid)]
                server_during = private_kib(proc.pid)
                for c in clients:
                    c.sock.close()
                deadline = time.monotonic() + 30
                while children(proc.pid) and time.monotonic() < deadline:
                    time.sleep(0.05)
                time.sleep(0.2)
                server_after = private_kib(proc.pid)
            finally:
                proc.terminate()
                proc.wait()
        mib = [u / 1024 for u in unique]
        line = ("  %8d movies: per session min/median/max %.1f %.1f %.1f MiB (%d programs); "
                "server %.1f MiB before, %.1f during, %.1f after" % (
                    rows, min(mib), statistics.median(mib), max(mib), len(mib),
                    server_before / 1024, server_during / 1024, server_after / 1024))
        if rows == 100000:
            line += "; per session <= 24 MiB: %s" % verdict(
                "memory per session", statistics.median(mib) <= 24)
        line += "; server flat (<= 4 MiB more after): %s" % verdict(
            "server memory at %d" % rows, server_after - server_before <= 4096)
        print(line)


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
        proc, wport, cookie = start_server(binary, env, ["--max-sessions=%d" % sessions])
        errors, rss = [], []
        try:
            clients = [Client(wport, cookie) for _ in range(sessions)]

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
            rss = [private_kib(p) for p in children(proc.pid)]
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
            print("private memory per session: median %.1f MiB, max %.1f MiB (%d programs)" % (
                statistics.median(rss) / 1024, max(rss) / 1024, len(rss)))
        if len(rows) != expected or len(set(rows)) != expected or errors:
            raise SystemExit("not every add landed exactly once")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--keys", type=int, default=200)
    parser.add_argument("--sessions", type=int, default=32)
    parser.add_argument("--adds", type=int, default=5)
    parser.add_argument("--starts", type=int, default=10, help="pairs of session starts (>= 5)")
    parser.add_argument("--start", action="store_true", help="only the session start figure")
    parser.add_argument("--scale", default="1000,100000,1000000",
                        help="catalogue sizes for the 16 sessions")
    parser.add_argument("--cache", default=os.path.join(tempfile.gettempdir(), "quendrix-web-bench"),
                        help="where the large catalogues are kept between runs")
    args = parser.parse_args()
    if args.start:
        session_start(args.binary, max(5, args.starts))
        print("verdict: " + ("MISSED: " + ", ".join(MISSED) if MISSED else "every goal met"))
        sys.exit(1 if MISSED else 0)
    key_to_screen(args.binary, args.keys)
    session_start(args.binary, max(5, args.starts))
    sessions_at_scale(args.binary, args.cache, [int(n) for n in args.scale.split(",") if n], 16)
    if os.environ.get("QUENDRIX_TEST_PG_SERVER"):
        many_sessions(args.binary, args.sessions, args.adds)
    else:
        print("(no PostgreSQL: run under tools/with-postgres for the 32-session figures)")
    print("verdict: " + ("MISSED: " + ", ".join(MISSED) if MISSED else "every goal met"))
    sys.exit(1 if MISSED else 0)
