#!/usr/bin/python3
"""Web sessions through pgbouncer: the real `quendrix --web` on loopback, its catalogue
behind the pooler that tools/with-pgbouncer starts, and one WebSocket client of this
script's own per session, typing movies into the Add Movie page as a person would. Every
add lands once, and the server connections in use never exceed the pool.

Usage: PoolTest.py QUENDRIX_BINARY SESSIONS ADDS_PER_SESSION

Every wait is for something the server sends or the catalogue holds; nothing sleeps in
their place.
"""
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from web_session import ALT, SHIFT, Direct, Page, Refused, WebServer  # noqa: E402


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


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
            page.type_movie(title, ("1", "30", "7.5", "Typed in session %d" % number))
            page.key("Enter")
            if not page.until('"beep"'):
                results[number] = (landed, "the session ended during add %d" % add)
                return
            landed.append(title)
        page.close()
        results[number] = (landed, None)
    except (OSError, socket.timeout, Refused) as error:
        results[number] = (landed, "session %d: %s" % (number, error))


def main():
    binary, sessions, adds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    direct = Direct()
    # pgbouncer takes no startup options; the catalogue behind it is used without them.
    server = WebServer(binary, sessions, {
        "QUENDRIX_SERVER": os.environ["QUENDRIX_TEST_PGBOUNCER_SERVER"],
        "QUENDRIX_USER": os.environ["QUENDRIX_TEST_PG_USER"],
        "QUENDRIX_PASSWORD": os.environ["QUENDRIX_TEST_PG_PASSWORD"],
    })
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
