#!/usr/bin/env python3
"""Checks which way the includes of src/ point.

Usage: check_layers.py SRC_DIR

Each rule names a folder of SRC_DIR, the folders of SRC_DIR its files may
include from, and whether they may include anything beyond the standard
library. Every include that breaks a rule is printed as FILE:LINE and the
exit status is 1; 0 when there is none.
"""
import os
import re
import sys

# The C and C++17 standard headers: all that a platform-free file may
# include besides its own layer.
STANDARD_HEADERS = set("""
assert.h ctype.h errno.h float.h inttypes.h limits.h locale.h math.h stdarg.h stddef.h
stdint.h stdio.h stdlib.h string.h time.h wchar.h wctype.h
algorithm any array atomic bitset cassert cctype cerrno cfloat chrono cinttypes climits
clocale cmath condition_variable cstdarg cstddef cstdint cstdio cstdlib cstring ctime
cwchar cwctype deque exception filesystem functional initializer_list iomanip ios iosfwd
iostream istream iterator limits list map memory mutex new numeric optional ostream queue
random ratio set sstream stack stdexcept string string_view system_error thread tuple
type_traits typeinfo unordered_map unordered_set utility variant vector
""".split())

RULES = [
    # folder, folders of src/ it may include from (None: any), standard headers only
    ("protocol", {"protocol"}, True),
    ("net", {"protocol", "net"}, False),
    ("update", {"protocol", "net", "update"}, False),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def included_folder(name):
    """The folder of src/ a quoted include names, or None for a plain name."""
    parts = os.path.normpath(name).replace("\\", "/").split("/")
    return parts[0] if len(parts) > 1 else None


def check_file(path, shown, folder, allowed, standard_only):
    problems = []
    with open(path, encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quote, name = match.groups()
            where = "%s:%d: " % (shown, number)
            if quote == "<":
                if standard_only and name not in STANDARD_HEADERS:
                    problems.append(where + "<%s> is not a standard header; %s/ is "
                                    "platform-free" % (name, folder))
                continue
            target = included_folder(name)
            if target is None:
                # A plain name must be a file beside this one; anything else
                # ("windows.h" in quotes) comes from the include path.
                if not os.path.isfile(os.path.join(os.path.dirname(path), name)):
                    problems.append(where + '"%s" is not a file of %s/' % (name, folder))
                continue
            if allowed is not None and target not in allowed:
                problems.append(where + '"%s": %s/ may include only %s' %
                                (name, folder, ", ".join(sorted(f + "/" for f in allowed))))
    return problems


def check_tree(src_dir, rules=RULES):
    problems = []
    for folder, allowed, standard_only in rules:
        root = os.path.join(src_dir, folder)
        for directory, _, files in sorted(os.walk(root)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".inc")):
                    continue
                path = os.path.join(directory, name)
                shown = os.path.relpath(path, src_dir).replace("\\", "/")
                problems += check_file(path, shown, folder, allowed, standard_only)
    return problems


def main(argv):
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    problems = check_tree(argv[1])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
