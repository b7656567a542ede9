"""Runs that meet on the headless store: a run that finds another kovdan
holding the store's lock waits for it, as a script that puts its copies in
the background, or tmux's asynchronous copy-command, needs; none is
refused, and each /W gets one text whole."""

import fcntl
import os
import re
import subprocess
import threading
import time
import unittest

from kovdan_e2e import SOURCE_DIR, KovdanTestCase, cannot_open_clipboard

# As many /R as /W, all started at once.
RACING_RUNS = 150
# The /W started one after another while a large /R places its text.
LARGE_TEXT = 200 * 1000 * 1000
POLL_SECONDS = 0.020
# Long enough for any run here, however long the queue before it.
RUN_TIMEOUT = 300


def lock_bound():
    """The seconds that a run waits for the store's lock, as the sources
    give them."""
    with open(os.path.join(SOURCE_DIR, "platform", "posix", "backends", "Bounds.h")) as f:
        milliseconds = re.search(r"StoreLockTimeout\{([0-9']+)\}", f.read()).group(1)
    return int(milliseconds.replace("'", "")) / 1000


def racing_text(number):
    """A text of its own for each /R, of a length of its own, so that a
    /W that got part of one, or parts of two, shows."""
    line = f"text {number:03d} of the race\n".encode()
    return line * (1 + number * 97 % 2000)


class LockWaitTest(KovdanTestCase):
    def hold_lock(self):
        """The store's lock, held by the test as another kovdan holds it."""
        os.makedirs(self.store, mode=0o700, exist_ok=True)
        lock = open(os.path.join(self.store, "lock"), "a")
        self.addCleanup(lock.close)
        fcntl.flock(lock, fcntl.LOCK_EX)
        return lock

    def start(self, *args, stdout=subprocess.PIPE):
        """A run in the test's folder, as start_kovdan starts one, with
        standard output where the test wants it."""
        run = subprocess.Popen(self.command(*args), cwd=self.dir, env=self.env,
                               stdin=subprocess.DEVNULL, stdout=stdout,
                               stderr=subprocess.PIPE, start_new_session=True)
        self.addCleanup(lambda: run.poll() is not None or run.kill())
        return run

    def finish(self, run):
        """(exit status, standard error) once the run has ended."""
        _, errors = run.communicate(timeout=RUN_TIMEOUT)
        return run.returncode, errors

    def test_reads_and_writes_started_together_all_succeed_with_whole_texts(self):
        initial = b"the text before the race\n"
        self.put_clipboard(initial)
        texts = {number: racing_text(number) for number in range(RACING_RUNS)}
        for number, text in texts.items():
            self.write_file(f"in-{number}.txt", text)
        runs = []
        for number in range(RACING_RUNS):
            runs.append(("/R", number, self.start("/R", f"in-{number}.txt")))
            runs.append(("/W", number, self.start("/W", f"out-{number}.txt")))
        refused = [(mode, number, status, errors)
                   for mode, number, run in runs
                   for status, errors in [self.finish(run)]
                   if (status, errors) != (0, b"")]
        counts = {mode: sum(1 for failed in refused if failed[0] == mode) for mode in ("/R", "/W")}
        self.assertEqual(refused[:3], [], f"{counts['/R']} of {RACING_RUNS} /R and "
                                          f"{counts['/W']} of {RACING_RUNS} /W failed")
        known = {initial, *texts.values()}
        torn = [number for number in range(RACING_RUNS)
                if self.read_file(f"out-{number}.txt") not in known]
        self.assertEqual(torn, [], "these /W got a text that no /R placed whole")
        self.assertIn(self.clipboard_block()[:-1], known)

    def test_writes_every_20_ms_during_a_large_read_all_succeed(self):
        initial = b"the text before the large one\n"
        self.put_clipboard(initial)
        large = (b"a line of the large text, 0123456789\n" * (LARGE_TEXT // 37 + 1))[:LARGE_TEXT]
        self.write_file("large.txt", large)
        # Standard output goes nowhere: what matters is that each /W gets
        # the clipboard and its text out; the race above checks the texts.
        reading = self.start("/R", "large.txt")
        writes = []
        while reading.poll() is None:
            writes.append(self.start("/W", stdout=subprocess.DEVNULL))
            time.sleep(POLL_SECONDS)
        self.assertEqual(self.finish(reading), (0, b""))
        refused = [(number, status, errors)
                   for number, run in enumerate(writes)
                   for status, errors in [self.finish(run)]
                   if (status, errors) != (0, b"")]
        self.assertGreaterEqual(len(writes), 3, "the /R ended before /W could meet it")
        self.assertEqual(refused[:3], [], f"{len(refused)} of {len(writes)} /W failed")
        with open(os.path.join(self.store, "text"), "rb") as stored:
            self.assertTrue(stored.read() == large + b"\0", "the store does not hold the text whole")

    def test_a_holder_that_lets_go_is_waited_for(self):
        self.put_clipboard(b"kept")
        lock = self.hold_lock()
        letting_go = threading.Timer(1.0, lambda: fcntl.flock(lock, fcntl.LOCK_UN))
        letting_go.start()
        self.addCleanup(letting_go.cancel)
        start = time.monotonic()
        self.assertEqual(self.kovdan("/W", "out.txt"), (0, b"", b""))
        self.assertGreaterEqual(time.monotonic() - start, 0.9)
        self.assertEqual(self.read_file("out.txt"), b"kept")

    def test_a_holder_that_keeps_the_store_past_the_bound_has_the_run_refused(self):
        self.put_clipboard(b"kept")
        self.write_file("keep.txt", b"precious")
        self.hold_lock()
        bound = lock_bound()
        start = time.monotonic()
        self.assertEqual(self.kovdan("/W", "keep.txt"),
                         (2, b"", cannot_open_clipboard(
                             "the clipboard is held open by another process")))
        waited = time.monotonic() - start
        self.assertGreaterEqual(waited, bound)
        self.assertLess(waited, bound + 5)
        self.assertEqual(self.read_file("keep.txt"), b"precious")


if __name__ == "__main__":
    unittest.main()
