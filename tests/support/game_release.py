#!/usr/bin/env python3
# Game builds for the scripts that publish releases, from a seed:
#   game_release.py make BUILD SEED SMALL ARCHIVE_MIB [EXE_BYTES]
#       data/text/lineNN.txt (SMALL files of 3000 + NN bytes), a
#       data/world.pak of ARCHIVE_MIB MiB and, with EXE_BYTES, game.exe
#   game_release.py change BUILD SEED
#       lines 01 and 03 get other bytes of the same size, and the archive
#       64 KiB of other bytes at 1 MiB and 7 MiB (as far as it reaches)
import os
import random
import sys


def write(root, path, data):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as out:
        out.write(data)


def make(root, rng, small, archive_mib, exe_bytes=0):
    if exe_bytes:
        write(root, "game.exe", rng.randbytes(exe_bytes))
    for i in range(small):
        write(root, "data/text/line%02d.txt" % i, rng.randbytes(3000 + i))
    write(root, "data/world.pak", rng.randbytes(archive_mib * 1048576))


def change(root, rng):
    for i in (1, 3):
        path = os.path.join(root, "data/text/line%02d.txt" % i)
        size = os.path.getsize(path)  # before open() empties it
        with open(path, "wb") as out:
            out.write(rng.randbytes(size))
    pak = os.path.join(root, "data/world.pak")
    size = os.path.getsize(pak)
    with open(pak, "r+b") as out:
        for offset in (1048576, 7 * 1048576):
            if offset + 65536 <= size:
                out.seek(offset)
                out.write(rng.randbytes(65536))


if __name__ == "__main__":
    command, root, seed = sys.argv[1], sys.argv[2], int(sys.argv[3])
    rng = random.Random(seed)
    if command == "make":
        make(root, rng, *(int(a) for a in sys.argv[4:]))
    else:
        change(root, rng)
