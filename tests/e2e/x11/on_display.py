"""Runs a test program on an X display of its own, as CTest runs a program
under an emulator: on_display.py program arguments... Listing the
program's cases needs no display."""

import os
import sys
import unittest

from x11_session import X11TestCase

COMMAND = sys.argv[1:]


class OnDisplayTest(X11TestCase):
    def test_program(self):
        done = self.run_peer(*COMMAND)
        self.assertEqual(done.returncode, 0, (done.stdout + done.stderr).decode(errors="replace"))


if __name__ == "__main__":
    if "--gtest_list_tests" in COMMAND:
        os.execv(COMMAND[0], COMMAND)
    unittest.main(argv=sys.argv[:1], verbosity=2)
