"""Runs that do not end well, through the headless store: a /R or a /W
killed half way through a large text, and full disks under the clipboard
and under the file that /W writes. Whatever happens, the old text or file
is kept whole, or the new one is there whole, and nothing else is left
behind; only a file that /W writes in place (every existing one, where the
program has none of the calls only Linux has) may be killed half written."""

import os
import random
import resource
import signal
import statistics
import subprocess
import sys
import time
import unittest

from kovdan_e2e import LINUX_CALLS, KovdanTestCase, cannot_write, cannot_place

MIB = 1024 * 1024


def pattern(size, seed):
    """size bytes without NUL that differ from another seed's everywhere."""
    block = bytes((seed + i) % 255 + 1 for i in range(251))
    return (block * (size // len(block) + 1))[:size]


def common_prefix(a, b):
    """The length of the bytes that a and b begin with alike."""
    low, high = 0, min(len(a), len(b))
    while low < high:
        middle = (low + high + 1) // 2
        if a[:middle] == b[:middle]:
            low = middle
        else:
            high = middle - 1
    return low


def written_in_place(found, old, new):
    """Whether found is what a write of new over old in place leaves when it
    stops: old with some of the zeros that reserve the space of a longer
    new after it, or, once they are all there, new's first bytes and then
    what lay there before."""
    reserved = old + bytes(max(len(new) - len(old), 0))
    done = common_prefix(found, new)
    if done == 0:
        return len(old) <= len(found) <= len(reserved) and found == reserved[:len(found)]
    return len(found) == len(reserved) and found[done:] == reserved[done:]


class KilledPlacingTest(KovdanTestCase):
    # Points in an uninterrupted run's time at which /R is killed; the last
    # ones lie well past its end, since a loaded machine slows runs down.
    KILL_POINTS = [0.0, 0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.2, 2.0, 4.0]

    def store_entries(self):
        return sorted(os.listdir(self.store))

    def test_killed_placing_leaves_old_or_new_whole(self):
        old = pattern(4 * MIB, 1)
        new = pattern(96 * MIB, 2)
        source = self.write_file("new.txt", new)
        durations = []
        for _ in range(3):
            started = time.monotonic()
            self.assertEqual(self.kovdan("/R", source), (0, b"", b""))
            durations.append(time.monotonic() - started)
        duration = max(durations)
        outcomes = {"old": 0, "new": 0}
        for point in self.KILL_POINTS:
            with self.subTest(point=point):
                self.put_clipboard(old)
                run = self.start_kovdan("/R", source)
                time.sleep(duration * point)
                os.kill(run.pid, signal.SIGKILL)
                run.wait()
                # What a reader of the store, or the next boot, finds.
                block = self.clipboard_block()
                self.assertIn(block, [old + b"\0", new + b"\0"])
                outcomes["old" if block == old + b"\0" else "new"] += 1
                self.assertEqual(self.kovdan("/W", "out"), (0, b"", b""))
                self.assertEqual(self.read_file("out"), block[:-1])
                self.assertEqual(self.store_entries(), ["lock", "text"])
        # The table reaches both sides of the moment the text is replaced.
        self.assertGreater(outcomes["old"], 0, outcomes)
        self.assertGreater(outcomes["new"], 0, outcomes)


class KilledWriteCase(KovdanTestCase):
    def median_write_time(self, target):
        """The median time of three /W into target that run to their end."""
        durations = []
        for _ in range(3):
            started = time.monotonic()
            self.assertEqual(self.kovdan("/W", target), (0, b"", b""))
            durations.append(time.monotonic() - started)
        return statistics.median(durations)


class KilledWriteTest(KilledWriteCase):
    TRIALS = 20
    # Past the end of an uninterrupted run, so that both sides are reached
    # however loaded the machine is.
    LATE_POINTS = [2.0, 4.0]

    def test_killed_write_leaves_old_or_new_whole_and_nothing_else(self):
        self.kill_writes([signal.SIGKILL, signal.SIGTERM, signal.SIGHUP])

    def test_killed_write_leaves_no_named_new_file(self):
        # A name cannot be taken back from SIGKILL; the others remove it.
        self.without_unnamed_files()
        self.kill_writes([signal.SIGTERM, signal.SIGHUP, signal.SIGINT])

    def kill_writes(self, signals):
        folder = self.small_disk("disk", 256 * MIB)
        target = os.path.join(folder, "out.txt")
        old = pattern(4 * MIB, 1)
        new = pattern(64 * MIB, 2)
        self.put_clipboard(new)
        duration = self.median_write_time(target)
        seed = random.randrange(1 << 32)
        moments = random.Random(seed)
        for kill in signals:
            outcomes = {"old": 0, "new": 0, "in place": 0, "torn": 0, "left": 0}
            # Random moments, one in each slice of the run, and the late ones.
            points = [(i + moments.random()) / self.TRIALS * 1.2 for i in range(self.TRIALS)]
            for point in points + self.LATE_POINTS:
                with self.subTest(signal=kill.name, point=point, seed=seed):
                    with open(target, "wb") as f:
                        f.write(old)
                    run = self.start_kovdan("/W", target)
                    time.sleep(duration * point)
                    os.kill(run.pid, kill)
                    run.wait()
                    with open(target, "rb") as f:
                        found = f.read()
                    outcome = ("old" if found == old else "new" if found == new
                               else "in place" if written_in_place(found, old, new) else "torn")
                    outcomes[outcome] += 1
                    left = sorted(os.listdir(folder))
                    outcomes["left"] += len(left) - 1
                    self.assertIn(outcome, ["old", "new"] if LINUX_CALLS else
                                  ["old", "new", "in place"])
                    self.assertEqual(left, ["out.txt"])
                    # Nothing either after the next run.
                    self.assertEqual(self.kovdan("/W", target), (0, b"", b""))
                    self.assertEqual(sorted(os.listdir(folder)), ["out.txt"])
            print(f"kills by {kill.name}{' (named new files)' if 'LD_PRELOAD' in self.env else ''}: "
                  f"{len(points) + len(self.LATE_POINTS)} trials, "
                  f"{outcomes['old']} old whole, {outcomes['new']} new whole, "
                  f"{outcomes['in place']} half written in place, {outcomes['torn']} torn, "
                  f"{outcomes['left']} files left", file=sys.stderr)
            # Both sides of the moment the file changes are reached.
            self.assertGreater(outcomes["old"] + outcomes["in place"], 0, outcomes)
            self.assertGreater(outcomes["new"], 0, outcomes)


class KilledWriteInPlaceTest(KilledWriteCase):
    """A file of two names is written over its old bytes: the ending signals
    wait until it is whole."""

    TRIALS = 10

    def test_signals_during_a_write_in_place_leave_old_or_new_whole(self):
        folder = self.small_disk("disk", 256 * MIB)
        target = os.path.join(folder, "out.txt")
        second = os.path.join(folder, "second.txt")
        old = pattern(4 * MIB, 1)
        new = pattern(64 * MIB, 2)
        self.put_clipboard(new)
        with open(target, "wb") as f:
            f.write(old)
        os.link(target, second)
        duration = self.median_write_time(target)
        seed = random.randrange(1 << 32)
        moments = random.Random(seed)
        outcomes = {"old": 0, "new": 0, "torn": 0}
        for kill in [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]:
            for i in range(self.TRIALS):
                point = (i + moments.random()) / self.TRIALS * 1.2
                with self.subTest(signal=kill.name, point=point, seed=seed):
                    with open(target, "r+b") as f:
                        f.write(old)
                        f.truncate()
                    run = self.start_kovdan("/W", target)
                    time.sleep(duration * point)
                    os.kill(run.pid, kill)
                    run.wait()
                    with open(second, "rb") as f:
                        found = f.read()
                    outcome = "old" if found == old else "new" if found == new else "torn"
                    outcomes[outcome] += 1
                    self.assertIn(outcome, ["old", "new"])
                    self.assertEqual(os.stat(target).st_ino, os.stat(second).st_ino)
                    self.assertEqual(sorted(os.listdir(folder)), ["out.txt", "second.txt"])
        print(f"signals during writes in place: {3 * self.TRIALS} trials, {outcomes['old']} old "
              f"whole, {outcomes['new']} new whole, {outcomes['torn']} torn", file=sys.stderr)
        self.assertGreater(outcomes["new"], 0, outcomes)


class FileSizeLimitTest(KovdanTestCase):
    """A text longer than the file-size limit is refused before a byte of
    the file changes, instead of the run being killed part way."""

    def test_text_over_the_file_size_limit_keeps_the_file(self):
        limit = 500 * 1024
        old = pattern(64 * 1024, 8)
        self.put_clipboard(pattern(1 * MIB, 9))
        for names in [1, 2]:
            for unnamed in [True, False]:
                with self.subTest(names=names, unnamed=unnamed):
                    if not unnamed:
                        self.without_unnamed_files()
                    folder = self.path(f"limited-{names}-{unnamed}")
                    os.mkdir(folder)
                    target = os.path.join(folder, "a")
                    with open(target, "wb") as f:
                        f.write(old)
                    if names == 2:
                        os.link(target, os.path.join(folder, "b"))
                    result = subprocess.run(
                        self.command("/W", target), cwd=self.dir, env=self.env,
                        stdin=subprocess.DEVNULL, capture_output=True, start_new_session=True,
                        preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE,
                                                              (limit, limit)),
                        timeout=60)
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (2, b"", cannot_write(target, "File too large")))
                    with open(target, "rb") as f:
                        self.assertEqual(f.read(), old)
                    self.assertEqual(len(os.listdir(folder)), names)


class FullDiskTest(KovdanTestCase):
    def test_clipboard_on_a_full_disk_keeps_its_old_text(self):
        self.runtime_dir = self.small_disk("small-run", 1 * MIB)
        self.env["XDG_RUNTIME_DIR"] = self.runtime_dir
        self.store = os.path.join(self.runtime_dir, "kovdan")
        self.put_clipboard(b"old text")
        source = self.write_file("too-big.txt", pattern(2 * MIB, 3))
        self.assertEqual(self.kovdan("/R", source),
                         (1, b"", cannot_place("No space left on device")))
        self.assertEqual(self.clipboard_block(), b"old text\0")
        self.assertEqual(sorted(os.listdir(self.store)), ["lock", "text"])
        self.assertEqual(self.kovdan("/W"), (0, b"old text", b""))

    def file_on_a_small_disk(self, seed):
        """A file of 64 KiB alone on a disk of 1 MiB: its folder, its path
        and its bytes."""
        folder = self.small_disk("small", 1 * MIB)
        old = pattern(64 * 1024, seed)
        target = os.path.join(folder, "target.txt")
        with open(target, "wb") as f:
            f.write(old)
        return folder, target, old

    def test_file_on_a_full_disk_is_kept_byte_for_byte(self):
        folder, target, old = self.file_on_a_small_disk(4)
        self.put_clipboard(pattern(2 * MIB, 5))
        self.assertEqual(self.kovdan("/W", target),
                         (2, b"", cannot_write(target, "No space left on device")))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), old)
        self.assertEqual(os.listdir(folder), ["target.txt"])

    def test_names_taken_beforehand_do_not_leave_the_file_unprotected(self):
        folder, target, old = self.file_on_a_small_disk(4)
        taken = [f".target.txt.kovdan-{n}.tmp" for n in range(100)]
        for name in taken:
            open(os.path.join(folder, name), "wb").close()
        self.put_clipboard(pattern(2 * MIB, 5))
        self.assertEqual(self.kovdan("/W", target),
                         (2, b"", cannot_write(target, "No space left on device")))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), old)
        self.assertEqual(sorted(os.listdir(folder)), sorted(taken + ["target.txt"]))

    def test_linked_file_on_a_full_disk_is_kept_and_the_link_stays(self):
        folder = self.small_disk("small", 1 * MIB)
        old = pattern(64 * 1024, 10)
        target = os.path.join(folder, "old.txt")
        with open(target, "wb") as f:
            f.write(old)
        link = os.path.join(folder, "link.txt")
        os.symlink("old.txt", link)
        self.put_clipboard(pattern(1400 * 1000, 11))
        self.assertEqual(self.kovdan("/W", link),
                         (2, b"", cannot_write(link, "No space left on device")))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), old)
        self.assertEqual(os.readlink(link), "old.txt")
        self.assertEqual(sorted(os.listdir(folder)), ["link.txt", "old.txt"])

    def test_text_that_fits_only_in_the_old_files_place_is_written_there(self):
        new = pattern(150 * 1000, 13)
        self.put_clipboard(new)
        for unnamed in [True, False]:
            for through_link in [False, True]:
                with self.subTest(unnamed=unnamed, through_link=through_link):
                    if not unnamed:
                        self.without_unnamed_files()
                    folder = self.small_disk(f"tight-{unnamed}-{through_link}", 256 * 1024)
                    target = os.path.join(folder, "old.txt")
                    with open(target, "wb") as f:
                        f.write(pattern(150 * 1000, 12))
                    inode = os.stat(target).st_ino
                    name = target
                    if through_link:
                        name = os.path.join(folder, "link.txt")
                        os.symlink("old.txt", name)
                    self.assertEqual(self.kovdan("/W", name), (0, b"", b""))
                    with open(target, "rb") as f:
                        self.assertEqual(f.read(), new)
                    self.assertEqual(os.stat(target).st_ino, inode)
                    expected = ["link.txt", "old.txt"] if through_link else ["old.txt"]
                    self.assertEqual(sorted(os.listdir(folder)), expected)

    def test_file_written_in_place_on_a_full_disk_is_kept(self):
        folder, target, old = self.file_on_a_small_disk(6)
        # A second link: the file is written in place, after its space.
        os.link(target, os.path.join(folder, "link.txt"))
        self.put_clipboard(pattern(2 * MIB, 7))
        self.assertEqual(self.kovdan("/W", target),
                         (2, b"", cannot_write(target, "No space left on device")))
        for name in ["target.txt", "link.txt"]:
            with open(os.path.join(folder, name), "rb") as f:
                self.assertEqual(f.read(), old)
        self.assertEqual(sorted(os.listdir(folder)), ["link.txt", "target.txt"])


if __name__ == "__main__":
    unittest.main()
