#!/usr/bin/env python3
"""tools/check-layers on a planted copy of the tree: a build of the copy with wrong uses
planted in new files of its targets. Every planted use must be reported, and nothing else
of what was built. Usage: check_layers_test.py CHECK_LAYERS"""

import os
import shutil
import subprocess
import sys
import tempfile

# (folder, its target, file planted there, its text, words of the one report it must get)
CASES = [
    # A relative include, which reads as no layer at all.
    ("platform/framework", "quendrix_framework", "Relative.cpp",
     '#include "../../ui/PropSheet.h"\n', "ui/PropSheet.h: quendrix_framework uses quendrix_ui"),
    ("platform/com", "quendrix_com", "Framework.cpp",
     '#include "platform/framework/CString.h"\n', "quendrix_com uses quendrix_framework"),
    ("platform/shell", "quendrix_shell", "Framework.cpp",
     '#include "platform/framework/CWnd.h"\n', "quendrix_shell uses quendrix_framework"),
    ("store", "quendrix_store", "Transfer.cpp",
     '#include "transfer/CsvFormat.h"\n', "quendrix_store uses quendrix_transfer"),
    ("platform/com", "quendrix_com", "Display.cpp",
     '#include "platform/display/Display.h"\n', "quendrix_com uses quendrix_display"),
    ("platform/display/terminal", "quendrix_display_terminal", "Ado.cpp",
     '#include "platform/ado/Ado.h"\n', "quendrix_display_terminal uses quendrix_ado"),
    ("platform/display/terminal", "quendrix_display_terminal", "Web.cpp",
     '#include "platform/display/web/Channel.h"\n',
     "quendrix_display_terminal uses quendrix_display_web"),
    ("platform/display/web", "quendrix_display_web", "Framework.cpp",
     '#include "platform/framework/CWnd.h"\n', "quendrix_display_web uses quendrix_framework"),
    # A macro include, which no line of text names.
    ("platform/diagnostics", "quendrix_diagnostics", "Macro.cpp",
     '#define PLANTED_HEADER "platform/framework/CWnd.h"\n#include PLANTED_HEADER\n',
     "quendrix_diagnostics uses quendrix_framework"),
    # A source of a suffix no list of suffixes names.
    ("platform/text", "quendrix_text", "Suffix.cxx",
     '#include "platform/com/Bstr.h"\n', "quendrix_text uses quendrix_com"),
    ("platform/ado/sqlite", "quendrix_ado_sqlite", "Other.cpp",
     '#include "platform/ado/postgres/Dialect.h"\n', "engine sqlite uses engine postgres"),
    ("platform/ado/postgres", "quendrix_ado_postgres", "Component.cpp",
     '#include "platform/ado/Failure.h"\n', "quendrix_ado_postgres uses quendrix_ado"),
    ("platform/ado", "quendrix_ado", "Engine.cpp",
     '#include "platform/ado/sqlite/Dialect.h"\n', "engines are reached through the registry"),
    ("platform/framework", "quendrix_framework", "Ini.cpp",
     "#include <ini.h>\n", "inih (libinih-dev) is used in quendrix_framework outside store/"),
    ("store", "quendrix_store", "Csv.cpp",
     "#include <csv.h>\n", "libcsv (libcsv-dev) is used in quendrix_store outside transfer/"),
    ("store", "quendrix_store", "Json.cpp",
     "#include <nlohmann/json.hpp>\n", "nlohmann-json (nlohmann-json3-dev) is used in quendrix_store"),
    ("platform/display/terminal", "quendrix_display_terminal", "Tls.cpp",
     "#include <openssl/ssl.h>\n", "OpenSSL (libssl-dev) is used in quendrix_display_terminal"),
    ("transfer", "quendrix_transfer", "Unicode.cpp",
     "#include <uninorm.h>\n", "unistring (libunistring-dev) is used in quendrix_transfer"),
]

# Planted uses the layering allows: nothing may be reported for them.
ALLOWED = [
    ("ui", "quendrix_ui", "Store.cpp", '#include "store/Database.h"\n'),
    ("platform/ado/sqlite", "quendrix_ado_sqlite", "Library.cpp",
     '#include <sqlite3.h>\n#include "platform/ado/kit/Engine.h"\n'),
    ("platform/display/web/server", "quendrix_web_server", "Libraries.cpp",
     "#include <boost/asio/io_context.hpp>\n#include <openssl/ssl.h>\n#include <qrencode.h>\n"),
    ("platform/display/web", "quendrix_display_web", "Json.cpp", "#include <nlohmann/json.hpp>\n"),
]


def plant(root, index, folder, target, name, text):
    stem, suffix = os.path.splitext(name)
    name = f"Planted{index}{stem}{suffix}"
    with open(os.path.join(root, folder, name), "w") as source:
        source.write(text)
    with open(os.path.join(root, folder, "CMakeLists.txt"), "a") as lists:
        lists.write(f"\ntarget_sources({target} PRIVATE {name})\n")
    return f"{folder}/{name}", f"{folder}/CMakeFiles/{target}.dir/{name}.o"


def main():
    check_layers = os.path.abspath(sys.argv[1])
    tree = os.path.dirname(os.path.dirname(check_layers))
    with tempfile.TemporaryDirectory() as scratch:
        root = os.path.join(scratch, "tree")
        shutil.copytree(tree, root, symlinks=True,
                        ignore=lambda folder, names: {"build", ".git"} if folder == tree else set())
        planted, objects = [], []
        for index, case in enumerate(CASES + ALLOWED):
            source, obj = plant(root, index, *case[:4])
            planted.append(source)
            objects.append(obj)
        build = os.path.join(scratch, "build")
        configure = subprocess.run(
            ["cmake", "-S", root, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Debug",
             "-DQUENDRIX_TESTS=OFF", "-DQUENDRIX_BENCH=OFF"], capture_output=True, text=True)
        if configure.returncode != 0:
            print(configure.stdout, configure.stderr)
            return 1
        built = subprocess.run(["ninja", "-C", build, *objects], capture_output=True, text=True)
        if built.returncode != 0:
            print("the planted tree does not build:\n" + built.stdout[-4000:])
            return 1
        result = subprocess.run([sys.executable, check_layers, build], capture_output=True,
                                text=True)
    lines = result.stdout.splitlines()
    failures = []
    for source, case in zip(planted, CASES):
        reported = [line for line in lines if line.startswith(source + ": ")]
        if not any(case[4] in line for line in reported):
            failures.append(f"{source} ({case[3].strip()}): expected '{case[4]}', got {reported}")
    expected = set(planted[:len(CASES)])
    for line in lines:
        if line.split(": ", 1)[0] not in expected:
            failures.append(f"reported what the layering allows: {line}")
    if result.returncode != 1:
        failures.append(f"exit code {result.returncode}, expected 1: {result.stderr}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
