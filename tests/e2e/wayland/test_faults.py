"""The Wayland clipboard when the compositor goes away or never answers."""

import os
import signal
import socket
import time
import unittest

from kovdan_e2e import Containing, cannot_open_clipboard, cannot_place
from processes import wait_for_exit
from wayland_session import WaylandTestCase

# The handshake's deadline is 5 seconds; the rest is room for a slow machine.
CONNECT_GIVE_UP = 5 + 5


class CompositorGoneTest(WaylandTestCase):
    def test_owner_ends_when_the_compositor_is_killed(self):
        sway = self.start_compositor()
        source = self.write_file("placed", b"text")
        self.assertEqual(self.kovdan("/R", source), (0, b"", b""))
        owner = self.only_owner()
        os.kill(sway.process.pid, signal.SIGKILL)
        sway.process.wait()
        self.assertTrue(wait_for_exit(owner), "the owner outlived its compositor")

    def test_placing_on_a_compositor_that_went_away_fails(self):
        sway = self.start_compositor()
        sway.stop()
        self.assertEqual(self.kovdan("/R", self.write_file("placed", b"text")),
                         (1, b"", cannot_place(Containing("cannot connect to Wayland display"))))


class SilentCompositorTest(WaylandTestCase):
    def test_a_socket_that_never_answers_is_no_clipboard(self):
        # The connection is accepted by the kernel and then left unread.
        silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(silent.close)
        silent.bind(self.path("silent"))
        silent.listen(8)
        self.env["WAYLAND_DISPLAY"] = self.path("silent")
        self.write_file("out", b"kept")
        started = time.monotonic()
        self.assertEqual(self.kovdan("/W", "out"),
                         (2, b"", cannot_open_clipboard(Containing("does not answer"))))
        self.assertLess(time.monotonic() - started, CONNECT_GIVE_UP)
        self.assertEqual(self.read_file("out"), b"kept")
        self.assertEqual(self.kovdan("/R", self.write_file("placed", b"text")),
                         (1, b"", cannot_place(Containing("does not answer"))))
        self.assertIsNone(self.clipboard_block(), "the text went to the store")


if __name__ == "__main__":
    unittest.main()
