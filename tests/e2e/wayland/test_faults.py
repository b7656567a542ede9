"""The Wayland owner when the compositor goes away."""

import os
import signal
import unittest

from processes import wait_for_exit
from wayland_session import WaylandTestCase


class CompositorGoneTest(WaylandTestCase):
    def test_owner_ends_when_the_compositor_is_killed(self):
        sway = self.start_compositor()
        source = self.write_file("placed", b"text")
        self.assertEqual(self.kovdan("/R", source), (0, b""))
        owner = self.only_owner()
        os.kill(sway.process.pid, signal.SIGKILL)
        sway.process.wait()
        self.assertTrue(wait_for_exit(owner), "the owner outlived its compositor")

    def test_placing_on_a_compositor_that_went_away_fails(self):
        sway = self.start_compositor()
        sway.stop()
        status, output = self.kovdan("/R", self.write_file("placed", b"text"))
        self.assertEqual(status, 1)
        self.assertIn(b"cannot connect to Wayland display", output)


if __name__ == "__main__":
    unittest.main()
