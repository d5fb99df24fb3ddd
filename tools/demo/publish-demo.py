#!/usr/bin/env python3
"""Stand-in publisher for the demo until velmora-publish takes over: copies
the build into client/, writes launcher/ and the manifest last."""
import argparse
import hashlib
import os
import shutil


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("out")
    p.add_argument("--version", type=int, default=0)
    p.add_argument("--config")
    p.add_argument("--news")
    p.add_argument("--art")
    a = p.parse_args()
    lines = ["version\t%d" % a.version]
    for folder, _, files in sorted(os.walk(a.build)):
        for name in sorted(files):
            src = os.path.join(folder, name)
            rel = os.path.relpath(src, a.build).replace(os.sep, "/")
            dst = os.path.join(a.out, "client", rel)
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            shutil.copyfile(src, dst)
            data = open(src, "rb").read()
            lines.append("%s\t%d\t%s" % (hashlib.md5(data).hexdigest(), len(data), rel))
    launcher = os.path.join(a.out, "launcher")
    os.makedirs(launcher, exist_ok=True)
    if a.config:
        shutil.copyfile(a.config, os.path.join(launcher, "config.txt"))
    if a.news:
        shutil.copyfile(a.news, os.path.join(launcher, "news.txt"))
    if a.art:
        for name in os.listdir(a.art):
            shutil.copyfile(os.path.join(a.art, name), os.path.join(launcher, name))
    tmp = os.path.join(a.out, "manifest.txt.tmp")
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, os.path.join(a.out, "manifest.txt"))


if __name__ == "__main__":
    main()
