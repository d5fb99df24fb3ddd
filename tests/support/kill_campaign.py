#!/usr/bin/env python3
"""Hard kills over every kind of update (see tools/kill-campaign.sh). Round
by round a kind's game folder and state cache are put back to the old
release, a run towards the new release starts and its Wine processes are
killed (SIGKILL) at a seeded random moment of that kind:

  parallel  velmora-update.exe, four transfers at once, any moment;
  big       velmora-update.exe while the big file is written in blocks;
  chunked   velmora-update.exe while the archive is built from chunks;
  self      Velmora.exe taking a new launcher: around its download and swap;
  repair    velmora-update.exe --repair, any moment.

After each kill every file holds its old or its new content, the state cache
vouches for nothing false, and the next run completes with the folder equal
to the new release. Failures are counted, not fatal: the campaign goes on.

usage: kill_campaign.py WINE BUILD WORK KILLS SEED WHOLE_OLD WHOLE_NEW SELF_OLD SELF_NEW
(each site argument: URL=FOLDER of a publish)."""
import os
import random
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crash_recovery import (Harness, state_file_name, tree_digests,  # noqa: E402
                            tree_digests_match, tree_names)

KINDS = ("parallel", "big", "chunked", "self", "repair")
PARTIAL = ".tarndl"
BIG = "data/big.pak"
ARCHIVE = "data/archive.pak"
LAUNCHER = "Velmora.exe"


class Site:
    def __init__(self, url_and_folder):
        self.url, self.folder = url_and_folder.split("=", 1)
        self.digests = tree_digests(os.path.join(self.folder, "client"))
        self.sizes = {p: os.path.getsize(os.path.join(self.folder, "client", *p.split("/")))
                      for p in self.digests}


def windows_path(path):
    return "Z:" + os.path.realpath(path).replace("/", "\\")


class Kind:
    """One kind's game folder, its snapshot of the old release, and its runs."""

    def __init__(self, name, wine, build, work, old, new):
        self.name = name
        self.old = old
        self.new = new
        self.build = build
        self.window = name == "self"
        self.h = Harness(wine, build, os.path.join(work, name), new.url)
        self.snapshot = os.path.join(work, name + "-snapshot")

    def command(self):
        if self.window:
            return [self.h.wine, os.path.join(self.h.game, LAUNCHER)]
        args = [self.h.wine, os.path.join(self.build, "velmora-update.exe"),
                "--folder", windows_path(self.h.game)]
        return args + (["--repair"] if self.name == "repair" else [])

    def start(self):
        return subprocess.Popen(self.command(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)

    def end(self, proc):
        """SIGKILL of the run's Wine processes: the one started and any it
        started (a swapped-in launcher), found by the game folder they run in."""
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
        marker = windows_path(self.h.game).encode().lower()
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                cmdline = open("/proc/%s/cmdline" % pid, "rb").read().lower()
            except OSError:
                continue
            if marker in cmdline or self.h.game.encode().lower() in cmdline:
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except ProcessLookupError:
                    pass

    def state_files(self, folder):
        prefix = state_file_name(self.h.game, "")
        return [n for n in os.listdir(folder) if n.startswith(prefix)] \
            if os.path.isdir(folder) else []

    def complete(self, site, timeout, watch=None):
        """One run to the end: the console's exit, or the window launcher
        until the folder is the site's. Calls watch() while the run is on."""
        proc = self.start()
        try:
            if not self.window:
                deadline = time.time() + timeout
                while proc.poll() is None and time.time() < deadline:
                    if watch:
                        watch()
                    time.sleep(0.01)
                code = proc.wait(max(0.0, deadline - time.time()))
                return code == 0 and tree_digests_match(self.h.game, site.digests, site.sizes)
            deadline = time.time() + timeout
            while time.time() < deadline:
                if tree_digests_match(self.h.game, site.digests, site.sizes):
                    # The cache write that follows the last move.
                    time.sleep(1.0)
                    return True
                time.sleep(0.1)
            return False
        except subprocess.TimeoutExpired:
            return False
        finally:
            self.end(proc)

    def install_old(self, launcher):
        os.makedirs(self.h.game)
        if self.window:
            shutil.copy(launcher, os.path.join(self.h.game, LAUNCHER))
        self.h.write_ini(self.old.url)
        if not self.complete(self.old, 180):
            raise AssertionError("%s: the old release did not install" % self.name)
        self.h.write_ini(self.new.url)
        shutil.copytree(self.h.game, os.path.join(self.snapshot, "game"))
        os.makedirs(os.path.join(self.snapshot, "appdata"))
        for name in self.state_files(self.h.appdata):
            shutil.copy2(os.path.join(self.h.appdata, name), os.path.join(self.snapshot, "appdata"))

    def restore(self):
        shutil.rmtree(self.h.game)
        shutil.copytree(os.path.join(self.snapshot, "game"), self.h.game,
                        copy_function=shutil.copy2)
        for name in self.state_files(self.h.appdata):
            os.remove(os.path.join(self.h.appdata, name))
        saved = os.path.join(self.snapshot, "appdata")
        for name in os.listdir(saved):
            shutil.copy2(os.path.join(saved, name), self.h.appdata)

    def check_after_kill(self, label):
        now = tree_digests(self.h.game)
        for path, digest in now.items():
            if path.endswith(PARTIAL) or path == "launcher.ini":
                continue
            # The launcher's backup during a swap holds one of its builds.
            name = LAUNCHER if self.window and path == LAUNCHER + ".old" else path
            if digest not in (self.old.digests.get(name), self.new.digests.get(name)):
                raise AssertionError("%s: %s holds neither its old nor its new content"
                                     % (label, path))
        for path in self.old.digests:
            if path not in now:
                raise AssertionError("%s: %s was lost" % (label, path))
        self.h.check_cache_vouches_truthfully(label)
        if not self.complete(self.new, 180):
            raise AssertionError("%s: the next run did not complete" % label)
        self.h.check_cache_vouches_truthfully(label + ", after the next run")


def wait_for(predicate, proc, limit):
    """Polls until predicate holds, the run ends or limit seconds pass."""
    deadline = time.time() + limit
    while time.time() < deadline and proc.poll() is None:
        if predicate():
            return
        time.sleep(0.003)


def partial_size(game, rel):
    try:
        return os.path.getsize(os.path.join(game, *rel.split("/")) + PARTIAL)
    except OSError:
        return -1


def kill_moment(kind, proc, rng, full):
    """Waits for this kind's random moment; returns a description of it."""
    game = kind.h.game
    started = time.time()
    if kind.name in ("big", "chunked"):
        # A seeded fraction of the file written, or the moment it is moved
        # into place when the fraction is never seen.
        rel = BIG if kind.name == "big" else ARCHIVE
        target = kind.new.sizes[rel] * rng.uniform(0.0, 1.02)
        wait_for(lambda: partial_size(game, rel) >= 0, proc, full * 2 + 10)
        wait_for(lambda: partial_size(game, rel) < 0 or partial_size(game, rel) >= target,
                 proc, full * 2 + 10)
        return "%s at %d of %d bytes" % (rel, max(partial_size(game, rel), 0), kind.new.sizes[rel])
    if kind.name == "self" and rng.random() < 2 / 3:
        # Around the new launcher's download, or around its swap (the old
        # one renamed to its backup).
        mark = LAUNCHER + (PARTIAL if rng.random() < 0.5 else ".old")
        wait_for(lambda: os.path.exists(os.path.join(game, mark)), proc, full * 2 + 10)
        delay = rng.uniform(0.0, 0.3)
        time.sleep(delay)
        return "%.2f s after %s showed" % (delay, mark)
    moment = full * rng.uniform(0.02, 1.05)
    time.sleep(max(0.0, moment - (time.time() - started)))
    return "at %.2f s" % moment


def main():
    wine, build, work, kills, seed = sys.argv[1:6]
    kills, seed = int(kills), int(seed)
    whole_old, whole_new, self_old, self_new = [Site(s) for s in sys.argv[6:10]]
    rng = random.Random(seed)
    print("seed %d, %d kills" % (seed, kills), flush=True)
    launcher1 = os.path.join(self_old.folder, "client", LAUNCHER)

    kinds = {}
    for name in KINDS:
        old, new = (self_old, self_new) if name == "self" else (whole_old, whole_new)
        kinds[name] = Kind(name, wine, build, work, old, new)
    # Each Harness empties the shared cache folder: install after all exist.
    full = {}
    for name, kind in kinds.items():
        kind.install_old(launcher1)
        kind.restore()
        in_flight = [0]

        def count_partials(kind=kind):
            partial = [p for p in tree_names(kind.h.game) if p.endswith(PARTIAL)]
            in_flight[0] = max(in_flight[0], len(partial))
        started = time.time()
        if not kind.complete(kind.new, 180, count_partials if name == "parallel" else None):
            raise AssertionError("%s: the new release did not install" % name)
        full[name] = time.time() - started
        print("%s: a whole update takes %.1f s" % (name, full[name]), flush=True)
        # Without transfers side by side this kind would test nothing of its own.
        if name == "parallel":
            print("parallel: at most %d partial files at once" % in_flight[0], flush=True)
            if in_flight[0] < 2:
                raise AssertionError("parallel: never two transfers at once")

    done = dict((name, 0) for name in KINDS)
    failures = []
    campaign_started = time.time()
    for number in range(1, kills + 1):
        kind = kinds[KINDS[(number - 1) % len(KINDS)]]
        kind.restore()
        proc = kind.start()
        try:
            moment = kill_moment(kind, proc, rng, full[kind.name])
        finally:
            kind.end(proc)
        done[kind.name] += 1
        label = "kill %d (%s, %s)" % (number, kind.name, moment)
        try:
            kind.check_after_kill(label)
            partial = sorted(p for p in tree_names(kind.h.game) if p.endswith(PARTIAL))
            if partial:
                raise AssertionError("%s: partial files left after the next run: %s"
                                     % (label, " ".join(partial)))
            print("%s: ok" % label, flush=True)
        except AssertionError as error:
            failures.append(str(error))
            print("FAILURE %s" % error, flush=True)
            shutil.copytree(kind.h.game, os.path.join(work, "failure-%d" % number),
                            copy_function=shutil.copy2)

    took = time.time() - campaign_started
    print("kills per kind: %s" % ", ".join("%s %d" % (n, done[n]) for n in KINDS))
    print("%d kills, %d failures, %.0f s (%.2f s a round)"
          % (kills, len(failures), took, took / max(kills, 1)))
    for failure in failures:
        print("  " + failure)
    print("PASS" if not failures else "FAIL")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
