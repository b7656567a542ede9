"""A /W killed while it writes a large text: the old file stays whole (or
the new one is there whole), and once wine has seen the process die no new
file is left beside it."""

import os
import subprocess
import time
import unittest

from wine_harness import TIMEOUT, WineTestCase

MIB = 1024 * 1024
OLD = b"the old text\r\n"
NEW = b"n" * (64 * MIB)
ATTEMPTS = 5


class KilledWriteTest(WineTestCase):
    def others(self):
        return set(os.listdir(self.dir)) - {"run", "keep.txt"}

    def written_new_file(self):
        """Whether a new file beside the target has taken bytes: it is then
        past its making, being written."""
        for name in self.others():
            try:
                if os.path.getsize(self.path(name)) > 0:
                    return True
            except FileNotFoundError:
                pass
        return False

    def kill_while_writing(self):
        """Starts /W and kills it as soon as its new file has taken bytes;
        whether it was killed in time."""
        run = subprocess.Popen(self.command("/W", "keep.txt"), cwd=self.dir, env=self.env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + TIMEOUT
            while (not self.written_new_file() and run.poll() is None
                   and time.monotonic() < deadline):
                time.sleep(0.002)
            in_time = run.poll() is None and self.written_new_file()
        finally:
            run.kill()
            run.wait(TIMEOUT)
        return in_time

    def test_killed_write_keeps_a_whole_file_and_leaves_no_new_one(self):
        self.put_clipboard(NEW)
        killed = 0
        for _ in range(ATTEMPTS):
            self.write_file("keep.txt", OLD)
            if self.kill_while_writing():
                killed += 1
            # wine removes what a dead process marked for removal once it has
            # closed the process's handles.
            deadline = time.monotonic() + TIMEOUT
            while self.others() and time.monotonic() < deadline:
                time.sleep(0.01)
            self.assertEqual(self.others(), set())
            self.assertIn(self.read_file("keep.txt"), (OLD, NEW))
        self.assertGreater(killed, 0, "no run was killed while it wrote")


if __name__ == "__main__":
    unittest.main()
