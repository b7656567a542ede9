"""weston headless has no seat and no data-control: kovdan finds no
clipboard there, says so, and reports no copy that did not happen."""

import unittest

from compositors import Weston
from kovdan_e2e import Containing, cannot_open_clipboard, cannot_place
from wayland_session import WaylandTestCase


class WestonTest(WaylandTestCase):
    def setUp(self):
        super().setUp()
        self.start_compositor(Weston)

    def test_no_clipboard(self):
        kept = self.write_file("out", b"kept")
        no_clipboard = Containing("offers no data-control clipboard")
        self.assertEqual(self.kovdan("/W", kept), (2, b"", cannot_open_clipboard(no_clipboard)))
        self.assertEqual(self.kovdan("/W"), (2, b"", cannot_open_clipboard(no_clipboard)))
        self.assertEqual(self.read_file("out"), b"kept")
        self.assertEqual(self.kovdan("/R", self.write_file("placed", b"placed")),
                         (1, b"", cannot_place(no_clipboard)))
        self.assertEqual(self.owners(), [])


if __name__ == "__main__":
    unittest.main()
