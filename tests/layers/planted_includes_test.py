#!/usr/bin/env python3
"""scripts/check-layers on a copy of the tree with includes planted in it.

Each row plants one include line at the end of a file of the copy (a new file
where it does not exist). The check must name exactly the rows that run up a
layer, at the line where they were planted, and none of the allowed ones.
Usage: planted_includes_test.py SOURCE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

CHECKED = ["platform", "app", "store", "board", "preferences", "tools"]

# (what the row shows, file, include line, whether the check must refuse it)
ROWS = [
    ("support reaches the desktop interface", "platform/support/OS.cpp", "#include <Desktop.h>", True),
    ("the application kit reaches the interface kit", "platform/app/Message.cpp", "#include <View.h>", True),
    ("the application kit reaches the desktop", "platform/app/Looper.cpp", "#include <Desktop.h>", True),
    ("storage reaches the application kit", "platform/storage/File.cpp", "#include <Message.h>", True),
    ("the desktop interface reaches a window", "platform/desktop/Desktop.cpp", "#include <Window.h>", True),
    ("the interface kit reaches translation", "platform/interface/View.cpp", "#include <MimeTranslation.h>", True),
    ("the interface kit reaches a desktop", "platform/interface/Window.h", "#include <HeadlessDesktop.h>", True),
    ("translation reaches the desktop interface", "platform/translation/MimeTranslation.cpp", "#include <Desktop.h>", True),
    ("a relative path up", "platform/support/List.cpp", '#include "../app/Looper.h"', True),
    ("a kit header reaches the program", "platform/interface/View.h", "#include <CLFNView.h>", True),
    ("another layer's private header", "platform/headless/HeadlessDrops.cpp", "#include <TokenRegistry.h>", True),
    ("a private header of a layer below", "platform/interface/Font.cpp", "#include <Utf8.h>", True),
    ("the store reaches the interface kit", "store/TPreferences.cpp", "#include <View.h>", True),
    ("the program reaches the desktop interface", "board/CLFNView.cpp", "#include <Desktop.h>", True),
    ("the program reaches the headless desktop", "preferences/CLFNPrefWindow.cpp", "#include <HeadlessDesktop.h>", True),
    ("the program reaches a kit-private header", "app/CLFNApp.cpp", "#include <MessageDelivery.h>", True),
    ("the settings tool reaches the interface kit", "tools/clipfen-settings.cpp", "#include <Window.h>", True),
    ("a folder of no layer", "platform/extra/Extra.cpp", "#include <Message.h>", True),
    # Allowed: each layer may include those below it and its own private/.
    ("the interface kit includes the application kit", "platform/interface/Control.cpp", "#include <Looper.h>", False),
    ("the window's granted delivery header", "platform/interface/Window.cpp", "#include <MessageDelivery.h>", False),
    ("translation includes its private header", "platform/translation/HtmlToText.cpp", "#include <Utf8.h>", False),
    ("a desktop includes translation", "platform/headless/HeadlessInput.cpp", "#include <MimeTranslation.h>", False),
    ("the program includes the store and the kit", "board/CLFNViewDrop.cpp", "#include <TPreferences.h>", False),
    ("the binary includes the Qt desktop", "app/main.cpp", "#include <QtDesktop.h>", False),
    ("a system header", "platform/support/DataIO.cpp", "#include <sys/stat.h>", False),
]


def main(argv):
    source = os.path.abspath(argv[1])
    with tempfile.TemporaryDirectory() as root:
        for top in CHECKED:
            shutil.copytree(os.path.join(source, top), os.path.join(root, top),
                            ignore=shutil.ignore_patterns("build*", "*.png", "*.svg"))
        os.makedirs(os.path.join(root, "scripts"))
        shutil.copy(os.path.join(source, "scripts", "check-layers"), os.path.join(root, "scripts"))

        expected = {}
        for what, path, line, refused in ROWS:
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            existing = open(full, encoding="utf-8").read() if os.path.exists(full) else ""
            if existing and not existing.endswith("\n"):
                existing += "\n"
            with open(full, "w", encoding="utf-8") as out:
                out.write(existing + line + "\n")
            number = existing.count("\n") + 1
            if refused:
                # A file of no layer is named without a line.
                key = path if path.startswith("platform/extra/") else f"{path}:{number}"
                expected[key] = what

        result = subprocess.run([sys.executable, os.path.join(root, "scripts", "check-layers"), root],
                                capture_output=True, text=True)
        reported = {}
        for line in result.stdout.splitlines():
            reported[line.split(": ", 1)[0]] = line

        failures = []
        if result.returncode != 1:
            failures.append(f"exit status {result.returncode}, expected 1\n{result.stderr}")
        for key, what in expected.items():
            if key not in reported:
                failures.append(f"not refused: {what} ({key})")
        for key, line in reported.items():
            if key not in expected:
                failures.append(f"refused but allowed: {line}")
        for failure in failures:
            print(failure)
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
