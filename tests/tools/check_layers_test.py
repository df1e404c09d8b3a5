#!/usr/bin/env python3
"""tools/check-layers on a planted tree: each wrong include is reported on its own line,
and the includes the layering allows are not. Usage: check_layers_test.py CHECK_LAYERS"""

import os
import subprocess
import sys
import tempfile

# (file, included as written, the words the report must contain; None: allowed)
CASES = [
    ("platform/framework/CWnd.cpp", '"ui/PropSheet.h"', "the platform includes the program"),
    ("platform/ado/Component.cpp", '"store/Database.h"', "the platform includes the program"),
    ("platform/display/web/Page.cpp", '"platform/framework/CWnd.h"', "a display includes the framework"),
    ("platform/ado/sqlite/Cursor.cpp", '"platform/ado/postgres/Link.h"', "engine sqlite includes engine postgres"),
    ("platform/ado/postgres/Errors.cpp", '"platform/ado/Ado.h"', "engine postgres includes the component"),
    ("platform/ado/EngineChoice.cpp", '"platform/ado/sqlite/SqliteEngine.h"', "the component includes engine sqlite"),
    ("platform/ado/kit/Engine.h", '"platform/ado/Ado.h"', "the engine kit includes"),
    ("platform/text/Utf8.cpp", '"platform/com/Bstr.h"', "text is the bottom layer"),
    ("platform/diagnostics/Log.cpp", '"platform/com/Bstr.h"', "diagnostics is below every other layer"),
    ("store/Database.cpp", '"ui/PropPage1.h"', "the store includes"),
    ("platform/framework/Painter.cpp", "<ncursesw/curses.h>", "ncurses"),
    ("store/Database.cpp", "<sqlite3.h>", "libsqlite3"),
    ("platform/ado/Component.cpp", "<libpq-fe.h>", "libpq"),
    ("platform/ado/sqlite/Link.cpp", '"libpq-fe.h"', "libpq"),
    ("platform/framework/Qr.cpp", "<qrencode.h>", "the web server libraries"),
    ("app/Serve.cpp", "<boost/beast/http.hpp>", "the web server libraries"),
    # What the layering allows.
    ("ui/PropPage1.cpp", '"store/Database.h"', None),
    ("platform/ado/sqlite/Errors.cpp", '"platform/ado/kit/FailureCodes.h"', None),
    ("platform/ado/sqlite/Errors.cpp", '"platform/ado/sqlite/Handles.h"', None),
    ("platform/ado/sqlite/Handles.h", "<sqlite3.h>", None),
    ("platform/ado/ConnectionObject.cpp", '"platform/ado/kit/Engine.h"', None),
    ("platform/display/terminal/Curses.h", "<ncursesw/curses.h>", None),
    ("platform/display/web/Server.cpp", "<boost/asio.hpp>", None),
    ("platform/framework/CDialog.cpp", '"platform/display/Display.h"', None),
    ("tests/support/MovieFile.cpp", "<sqlite3.h>", None),
    ("bench/postgres/ListingBench.cpp", "<libpq-fe.h>", None),
    ("tests/ui/Fixture.cpp", '"app/MovieApp.h"', None),
]


def main():
    check_layers = sys.argv[1]
    with tempfile.TemporaryDirectory() as root:
        for index, (path, target, _) in enumerate(CASES):
            # One file per case, so each report names its own.
            stem, suffix = os.path.splitext(path)
            full = os.path.join(root, f"{stem}{index}{suffix}")
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as source:
                source.write(f"// case {index}\n#include {target}\n")
        result = subprocess.run([check_layers, root], capture_output=True, text=True)
    lines = result.stdout.splitlines()
    failures = []
    for index, (path, target, expected) in enumerate(CASES):
        stem, suffix = os.path.splitext(path)
        reported = [line for line in lines if line.startswith(f"{stem}{index}{suffix}:2: ")]
        if expected is None and reported:
            failures.append(f"{path} including {target} is allowed, got: {reported}")
        elif expected is not None and (len(reported) != 1 or expected not in reported[0]):
            failures.append(f"{path} including {target}: expected '{expected}', got: {reported}")
    expected_code = 1 if any(case[2] for case in CASES) else 0
    if result.returncode != expected_code:
        failures.append(f"exit code {result.returncode}, expected {expected_code}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
