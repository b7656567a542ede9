"""The background owner that keeps a placed text on the Wayland clipboard,
against wl-copy and wl-paste."""

import unittest

from desktop_cases import OwnershipCases
from wayland_session import WaylandTestCase


class OwnershipTest(OwnershipCases, WaylandTestCase):
    def setUp(self):
        super().setUp()
        self.start_compositor()


if __name__ == "__main__":
    unittest.main()
