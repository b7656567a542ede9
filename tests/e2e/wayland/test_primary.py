"""--primary on Wayland: the primary selection of data-control, against
wl-copy --primary and wl-paste --primary on sway, and a compositor whose
data-control has no primary selection."""

import unittest

from desktop_cases import PrimarySelectionCases
from kovdan_e2e import Containing, cannot_open_clipboard, cannot_place
from sized_texts import MIB
from wayland_session import TestCompositor, WaylandTestCase

SIZES = {"5_bytes": 5, "1_MiB_plus_1": MIB + 1}


class PrimaryTest(PrimarySelectionCases, WaylandTestCase):
    PRIMARY_PEERS = ("wl-clipboard",)
    PRIMARY_SIZES = SIZES

    def setUp(self):
        super().setUp()
        self.start_compositor()

    def peer_places_primary(self, peer, data):
        self.wl_copy(data, "--primary")

    def peer_reads_primary(self, peer):
        status, text = self.wl_paste("--primary")
        self.assertEqual(status, 0)
        return text


class WithoutPrimaryTest(WaylandTestCase):
    """wlr-data-control at version 1 has the clipboard only."""

    def setUp(self):
        super().setUp()
        self.compositor = self.start_compositor(TestCompositor, "--wlr-version-1")

    def test_primary_is_a_clipboard_error_and_the_clipboard_still_serves(self):
        self.compositor.command("offer text/plain " + self.write_file("offered", b"clipboard"))
        self.compositor.expect("offered")
        self.write_file("out", b"old")
        no_primary = Containing("offers no primary selection")
        self.assertEqual(self.kovdan("--primary", "/W", "out"),
                         (2, b"", cannot_open_clipboard(no_primary, primary=True)))
        self.assertEqual(self.read_file("out"), b"old")
        self.assertEqual(self.kovdan("-p", "/R", self.write_file("placed", b"text")),
                         (1, b"", cannot_place(no_primary, primary=True)))
        self.assertEqual(self.kovdan("/W"), (0, b"clipboard", b""))


if __name__ == "__main__":
    unittest.main()
