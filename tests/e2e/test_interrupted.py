"""Runs that do not end well, through the headless store: a /R killed half
way through a large text, and full disks under the clipboard and under the
file that /W writes. Whatever happens, the old text or file is kept whole,
or the new one is there whole, and nothing else is left behind."""

import os
import signal
import time
import unittest

from kovdan_e2e import CANNOT_WRITE, KovdanTestCase

MIB = 1024 * 1024


def pattern(size, seed):
    """size bytes without NUL that differ from another seed's everywhere."""
    block = bytes((seed + i) % 255 + 1 for i in range(251))
    return (block * (size // len(block) + 1))[:size]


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
            self.assertEqual(self.kovdan("/R", source), (0, b""))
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
                self.assertEqual(self.kovdan("/W", "out"), (0, b""))
                self.assertEqual(self.read_file("out"), block[:-1])
                self.assertEqual(self.store_entries(), ["lock", "text"])
        # The table reaches both sides of the moment the text is replaced.
        self.assertGreater(outcomes["old"], 0, outcomes)
        self.assertGreater(outcomes["new"], 0, outcomes)


class FullDiskTest(KovdanTestCase):
    def test_clipboard_on_a_full_disk_keeps_its_old_text(self):
        self.runtime_dir = self.small_disk("small-run", 1 * MIB)
        self.env["XDG_RUNTIME_DIR"] = self.runtime_dir
        self.store = os.path.join(self.runtime_dir, "kovdan")
        self.put_clipboard(b"old text")
        source = self.write_file("too-big.txt", pattern(2 * MIB, 3))
        status, output = self.kovdan("/R", source)
        self.assertEqual(status, 1)
        self.assertRegex(output, rb"^Exception ETextCbException in module kovdan at [0-9A-F]{8}\."
                                 rb"\nNo space left on device\.\n$")
        self.assertEqual(self.clipboard_block(), b"old text\0")
        self.assertEqual(sorted(os.listdir(self.store)), ["lock", "text"])
        self.assertEqual(self.kovdan("/W"), (0, b"old text"))

    def test_file_on_a_full_disk_is_kept_byte_for_byte(self):
        folder = self.small_disk("small", 1 * MIB)
        old = pattern(64 * 1024, 4)
        target = os.path.join(folder, "target.txt")
        with open(target, "wb") as f:
            f.write(old)
        self.put_clipboard(pattern(2 * MIB, 5))
        self.assertEqual(self.kovdan("/W", target), (2, CANNOT_WRITE))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), old)
        self.assertEqual(os.listdir(folder), ["target.txt"])


if __name__ == "__main__":
    unittest.main()
