"""weston headless has no seat and no data-control: kovdan finds no
clipboard there, says so, and reports no copy that did not happen."""

import unittest

from compositors import Weston
from kovdan_e2e import CLIPBOARD_ERROR
from wayland_session import WaylandTestCase


class WestonTest(WaylandTestCase):
    def setUp(self):
        super().setUp()
        self.start_compositor(Weston)

    def test_no_clipboard(self):
        kept = self.write_file("out", b"kept")
        self.assertEqual(self.kovdan("/W", kept), (2, CLIPBOARD_ERROR))
        self.assertEqual(self.kovdan("/W"), (2, CLIPBOARD_ERROR))
        self.assertEqual(self.read_file("out"), b"kept")
        status, report = self.kovdan("/R", self.write_file("placed", b"placed"))
        self.assertEqual(status, 1)
        self.assertTrue(report.startswith(b"Exception "), report)
        self.assertIn(b"offers no data-control clipboard", report)
        self.assertEqual(self.owners(), [])


if __name__ == "__main__":
    unittest.main()
