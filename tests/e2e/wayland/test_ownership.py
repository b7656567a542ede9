"""The background owner that keeps a placed text on the Wayland clipboard,
against wl-copy and wl-paste."""

import unittest

from desktop_cases import OwnershipCases
from wayland_session import WaylandTestCase


class OwnershipTest(OwnershipCases, WaylandTestCase):
    def setUp(self):
        super().setUp()
        self.start_compositor()

    def peer_places(self, data):
        self.wl_copy(data)

    def peer_reads(self):
        status, text = self.wl_paste()
        self.assertEqual(status, 0)
        return text


if __name__ == "__main__":
    unittest.main()
