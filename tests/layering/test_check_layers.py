#!/usr/bin/env python3
"""The layering check against small trees with planted includes: each
violation must fail it and name its line, and a clean tree must pass."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_layers.py")

CLEAN = {
    "protocol/Format.h": '#pragma once\n#include <stdint.h>\n#include <string>\n',
    "protocol/Format.cpp": '#include "protocol/Format.h"\n\n#include <string.h>\n'
                           '#include "Table.inc"\n// #include <windows.h> stays a comment\n',
    "protocol/Table.inc": '1, 2, 3,\n',
    "net/Http.cpp": '#include <windows.h>\n#include "net/Http.h"\n#include "protocol/Format.h"\n',
    "update/Run.cpp": '#include <windows.h>\n#include "net/Http.h"\n#include "update/Run.h"\n',
    # Not under any rule.
    "ui/Frame.cpp": '#include "app/LauncherState.h"\n',
}

# A line added to protocol/Format.cpp, and what the report must name.
VIOLATIONS = [
    ('#include <windows.h>', "<windows.h>"),
    ('#  include <unistd.h>', "<unistd.h>"),
    ('#include <sys/stat.h>', "<sys/stat.h>"),
    ('#ifdef _WIN32\n#include <winhttp.h>\n#endif', "<winhttp.h>"),
    ('#include "windows.h"', '"windows.h"'),
    ('#include "net/Http.h"', '"net/Http.h"'),
    ('#include "app/LauncherState.h"', '"app/LauncherState.h"'),
    ('#include "../update/Manifest.h"', '"../update/Manifest.h"'),
    ('#include "protocol/../ui/Frame.h"', '"protocol/../ui/Frame.h"'),
]

# A line added to net/Http.cpp; each must fail the check.
NET_VIOLATIONS = [
    '#include "app/LauncherState.h"',
    '#include "ui/Window.h"',
    '#include "update/RunContext.h"',
    '#include "../app/Texts.h"',
]

# A line added to update/Run.cpp; each must fail the check.
UPDATE_VIOLATIONS = [
    '#include "app/LauncherState.h"',
    '#include "ui/Window.h"',
    '#include "art/ArtworkWorker.h"',
    '#include "console/ConsoleRun.h"',
]


def run_check(files):
    with tempfile.TemporaryDirectory() as src:
        for name, text in files.items():
            path = os.path.join(src, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as out:
                out.write(text)
        done = subprocess.run([sys.executable, CHECK, src], capture_output=True, text=True)
        return done.returncode, done.stdout


def main():
    failures = []
    status, out = run_check(CLEAN)
    if status != 0:
        failures.append("a clean tree fails: %r" % out)
    for line, named in VIOLATIONS:
        files = dict(CLEAN)
        files["protocol/Format.cpp"] += line + "\n"
        status, out = run_check(files)
        if status != 1 or named not in out or "protocol/Format.cpp:" not in out:
            failures.append("%r: status %d, report %r" % (line, status, out))
    # The transport reaches neither the window nor the engine above it, and
    # the engine reaches no front-end.
    for shown, lines in (("net/Http.cpp", NET_VIOLATIONS), ("update/Run.cpp", UPDATE_VIOLATIONS)):
        for line in lines:
            files = dict(CLEAN)
            files[shown] += line + "\n"
            status, out = run_check(files)
            if status != 1 or shown + ":4:" not in out or line.split('"')[1] not in out:
                failures.append("%r: status %d, report %r" % (line, status, out))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
