#!/usr/bin/python3
"""A web session through a failover: the real `quendrix --web` on loopback, its setting
naming a primary and its synchronous standby (tools/with-postgres-standby), driven by a
WebSocket client that speaks as the page does. When the primary crashes, the open
session's add shows the store's failure code and the form keeps what was typed; once
the standby is promoted, a new session with the same setting adds there.

Usage: WebFailoverTest.py QUENDRIX_BINARY
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from web_session import ALT, SHIFT, Direct, Page, WebServer  # noqa: E402

CODE = re.compile(r"[89a-f][0-9a-f]{7}")  # what the store's failure box shows


def check(condition, message):
    if not condition:
        print("FAIL: " + message, flush=True)
        sys.exit(1)


def showing_code(page):
    return any(CODE.fullmatch(text) for text in page.texts())


def add_page(server):
    page = Page(server)
    check(page.until('"t"'), "the session ended before it drew")
    page.key("3", ALT)  # the Add Movie page; its title field has the focus
    return page


def main():
    binary = sys.argv[1]
    ctl = os.environ["QUENDRIX_TEST_PG_CTL"]
    primary = os.environ["QUENDRIX_TEST_PG_SERVER"]
    standby = os.environ["QUENDRIX_TEST_PG_STANDBY_SERVER"]
    setting = "postgresql://127.0.0.1:%s,127.0.0.1:%s" % (primary.rsplit(":", 1)[1],
                                                          standby.rsplit(":", 1)[1])
    server = WebServer(binary, 4, {
        "QUENDRIX_SERVER": setting,
        "QUENDRIX_USER": os.environ["QUENDRIX_TEST_PG_USER"],
        "QUENDRIX_PASSWORD": os.environ["QUENDRIX_TEST_PG_PASSWORD"],
    })
    try:
        before = add_page(server)
        before.type_movie("Before the crash")
        before.key("Enter")
        check(before.until('"beep"'), "the add before the crash did not land")
        for _ in range(5):  # from the Add Movie button back to the title
            before.key("Tab", SHIFT)
        before.type_movie("Typed as it crashed")
        check(before.until(lambda p: "Typed as it crashed" in p.texts()), "the form never showed the title")

        subprocess.run([ctl, "primary", "kill"], check=True)
        before.key("Enter")
        check(before.until(showing_code), "the add on a crashed server showed no failure code")
        before.key("Enter")  # the box's OK
        check(before.until(lambda p: not showing_code(p)), "the failure box did not close")
        check("Typed as it crashed" in before.texts(),
              "the form lost what was typed: %s" % before.texts())

        subprocess.run([ctl, "standby", "promote"], check=True)
        after = add_page(server)
        after.type_movie("After the promotion")
        after.key("Enter")
        check(after.until('"beep"'), "a new session could not add on the promoted server")
    finally:
        server.stop()
    titles = Direct(standby).psql("SELECT sTitle FROM Video")
    check(sorted(titles) == ["After the promotion", "Before the crash"],
          "the promoted server holds %s" % titles)
    print("web failover: the open session showed its code and kept its form; a new session "
          "added on the promoted server", flush=True)


if __name__ == "__main__":
    main()
