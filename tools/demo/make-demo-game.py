#!/usr/bin/env python3
"""Lays out the demo game's build folder: nested folders, a name with a
space and an accented letter, an empty file and a few MiB of data. The
content is fixed by a seed, so every run publishes the same bytes unless
--release changes them."""
import argparse
import os
import random


def write(root, relative, data):
    path = os.path.join(root, *relative.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--release", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(20261215)
    write(args.out, "readme.txt", b"Dusk of Orlen - demo build\n")
    write(args.out, "data/pak/base.pak", rng.randbytes(6 * 1024 * 1024 + 123))
    write(args.out, "data/pak/empty.dat", b"")
    write(args.out, "data/maps/Val d\u00e9sert.map", rng.randbytes(70000))
    write(args.out, "data/sound/wind 01.ogg", rng.randbytes(250000))
    for i in range(12):
        write(args.out, "data/text/line%02d.txt" % i, ("line %d\n" % i).encode() * (i + 1))
    # What a new release changes: one file's content.
    write(args.out, "data/version.txt", ("release %d\n" % args.release).encode())


if __name__ == "__main__":
    main()
