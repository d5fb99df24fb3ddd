#!/usr/bin/env python3
"""Kills the launcher (SIGKILL of its Wine process) at random moments of an
update run, again and again, and checks after every kill that nothing is
lost or torn:

  * every game file holds its old content or its new content, never a mix,
    also the archives that the run builds by chunks from their old copies;
  * the state cache is the old file or a complete new one, and it never
    vouches (same size and write time) for content that is not on disk;
  * the next run completes and leaves the folder identical to the build.

The moments are drawn from a seeded generator (printed; VELMORA_CRASH_SEED
replays a run), spread over the whole run and weighted towards its end,
where files are moved into place and the cache is written. Two more kills
come while four files are in flight at once (four partial files on disk)."""
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import time

FILETIME_EPOCH = 116444736000000000


def state_file_name(game, extension):
    """A game folder's state file under OrlenQuillon: named after the folder's
    upper-cased Windows path (Z: is the Linux root), 64-bit FNV-1a of its UTF-16."""
    windows = "Z:" + os.path.realpath(game).replace("/", "\\")
    key = 0xcbf29ce484222325
    for byte in windows.rstrip("\\").upper().encode("utf-16-le"):
        key = ((key ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return "Velmora-%016x.%s" % (key, extension)


def md5(path):
    h = hashlib.md5()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def tree_digests(root):
    out = {}
    for folder, _, files in os.walk(root):
        for name in files:
            full = os.path.join(folder, name)
            out[os.path.relpath(full, root).replace(os.sep, "/")] = md5(full)
    return out


def tree_names(root):
    """Paths below root without reading the files."""
    return [os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            for folder, _, files in os.walk(root) for name in files]


class Harness:
    def __init__(self, wine, build, work, base_url):
        self.wine = wine
        self.build = build
        self.work = work
        self.base_url = base_url
        self.game = os.environ.get("VELMORA_E2E_GAME") or os.path.join(work, "game")
        # Wine sets LOCALAPPDATA from the prefix, so the cache lives there;
        # end-to-end scripts run one at a time, so this test owns it.
        local = subprocess.run([wine, "cmd", "/c", "echo %LOCALAPPDATA%"], capture_output=True,
                               text=True).stdout.strip()
        unix = subprocess.run(["winepath", "-u", local], capture_output=True, text=True,
                              env=dict(os.environ, WINEPREFIX=os.path.join(build, "wineprefix"))
                              ).stdout.strip()
        self.appdata = os.path.join(unix, "OrlenQuillon")
        self.cache = os.path.join(self.appdata, state_file_name(self.game, "dat"))
        shutil.rmtree(self.appdata, ignore_errors=True)
        self.env = dict(os.environ)

    def write_ini(self, url):
        with open(os.path.join(self.game, "launcher.ini"), "w", newline="\r\n") as f:
            f.write("[Launcher]\nUrl=%s\n" % url)

    def start(self):
        return subprocess.Popen([self.wine, os.path.join(self.game, "Velmora.exe")],
                                env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)

    def run_until(self, done, timeout):
        """Starts a run and waits until done() holds; closes the launcher."""
        proc = self.start()
        deadline = time.time() + timeout
        try:
            while time.time() < deadline:
                if done():
                    # Let the cache write that follows the last move land.
                    time.sleep(1.0)
                    return True
                time.sleep(0.1)
            return False
        finally:
            proc.kill()
            proc.wait()

    def check_cache_vouches_truthfully(self, label):
        if not os.path.exists(self.cache):
            return
        data = open(self.cache, "rb").read()
        if data and not data.endswith(b"\n"):
            raise AssertionError("%s: state cache ends in a torn line" % label)
        for line in data.split(b"\n")[:-1]:
            if len(line) + 1 <= 35 or line[32:33] != b" ":
                raise AssertionError("%s: malformed cache line %r" % (label, line[:80]))
            digest = line[:32].decode()
            size_text, time_text, path = line[33:].split(b" ", 2)
            full = os.path.join(self.game, *path.decode().split("\\"))
            if not os.path.exists(full):
                continue
            st = os.stat(full)
            filetime = st.st_mtime_ns // 100 + FILETIME_EPOCH
            if st.st_size == int(size_text) and filetime == int(time_text):
                if md5(full) != digest.lower():
                    raise AssertionError("%s: cache vouches for %s but its content differs"
                                         % (label, path.decode()))


def main():
    wine, build, source, work, url_a, url_b, site_a, site_b = sys.argv[1:9]
    kills = int(os.environ.get("VELMORA_CRASH_KILLS", "20"))
    seed = int(os.environ.get("VELMORA_CRASH_SEED", str(int(time.time()))))
    print("seed %d, %d kills" % (seed, kills), flush=True)
    rng = random.Random(seed)

    old = tree_digests(os.path.join(site_a, "client"))
    new = tree_digests(os.path.join(site_b, "client"))
    new_sizes = {p: os.path.getsize(os.path.join(site_b, "client", *p.split("/"))) for p in new}
    h = Harness(wine, build, work, url_b)
    os.makedirs(h.game)
    shutil.copy(os.path.join(build, "Velmora.exe"), h.game)

    # Install the old release, then keep that folder and cache as the start
    # of every round.
    h.write_ini(url_a)
    if not h.run_until(lambda: tree_digests_match(h.game, old), 120):
        raise AssertionError("the old release did not install")
    h.write_ini(url_b)
    snapshot = os.path.join(work, "snapshot")
    shutil.copytree(h.game, os.path.join(snapshot, "game"))
    shutil.copytree(h.appdata, os.path.join(snapshot, "appdata"))
    old_cache = open(h.cache, "rb").read()

    def restore():
        shutil.rmtree(h.game)
        shutil.rmtree(h.appdata)
        shutil.copytree(os.path.join(snapshot, "game"), h.game, copy_function=shutil.copy2)
        shutil.copytree(os.path.join(snapshot, "appdata"), h.appdata, copy_function=shutil.copy2)

    def check_after_kill(label):
        now = tree_digests(h.game)
        changed = 0
        for path, digest in now.items():
            if path.endswith(".tarndl") or path in ("launcher.ini", "Velmora.exe"):
                continue
            if digest not in (old.get(path), new.get(path)):
                raise AssertionError("%s: %s holds neither its old nor its new content"
                                     % (label, path))
            changed += digest == new.get(path) and digest != old.get(path)
        for path in old:
            if path not in now:
                raise AssertionError("%s: %s was lost" % (label, path))
        h.check_cache_vouches_truthfully(label)
        cache_state = "old" if open(h.cache, "rb").read() == old_cache else "new"
        partial = sorted(p[:-len(".tarndl")] for p in now if p.endswith(".tarndl"))
        print("%s: %d files new, cache %s, partial files: %s"
              % (label, changed, cache_state, " ".join(partial) or "none"), flush=True)

        if not h.run_until(lambda: tree_digests_match(h.game, new, new_sizes), 180):
            raise AssertionError("%s: the next run did not complete" % label)
        h.check_cache_vouches_truthfully(label + ", after the next run")

    # How long a whole update takes here, to spread the kills over it.
    restore()
    started = time.time()
    if not h.run_until(lambda: tree_digests_match(h.game, new, new_sizes), 180):
        raise AssertionError("the new release did not install")
    full = time.time() - started
    print("a whole update takes %.1f s" % full, flush=True)

    for round_number in range(1, kills + 1):
        restore()
        # A third of the kills in the last fifth of the run.
        if rng.random() < 1 / 3:
            moment = full * rng.uniform(0.8, 1.05)
        else:
            moment = full * rng.uniform(0.05, 0.8)
        proc = h.start()
        time.sleep(moment)
        os.kill(proc.pid, signal.SIGKILL)
        proc.wait()
        check_after_kill("round %d (kill at %.2f s)" % (round_number, moment))

    # Kills while at least four files are in flight at once: four partial
    # files on disk at the same moment.
    for round_number in range(1, 3):
        restore()
        proc = h.start()
        started = time.time()
        while len([p for p in tree_names(h.game) if p.endswith(".tarndl")]) < 4:
            if time.time() - started > 2 * full + 10:
                proc.kill()
                raise AssertionError("never four partial files at once")
            time.sleep(0.005)
        os.kill(proc.pid, signal.SIGKILL)
        proc.wait()
        check_after_kill("in-flight round %d (kill at %.2f s)"
                         % (round_number, time.time() - started))
    print("PASS")


def tree_digests_match(game, expected, sizes={}):
    # Sizes first: hashing the whole tree on every poll would slow the run
    # being watched.
    try:
        for path in expected:
            full = os.path.join(game, *path.split("/"))
            if path in sizes and os.path.getsize(full) != sizes[path]:
                return False
        for path, digest in expected.items():
            if md5(os.path.join(game, *path.split("/"))) != digest:
                return False
        return True
    except OSError:
        return False


if __name__ == "__main__":
    main()
