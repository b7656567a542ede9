"""The owner that serves a placed text from the file it keeps, read by the
tests' own compositor."""

import unittest

from desktop_cases import KeptFileCases
from wayland_session import TestCompositor, WaylandTestCase


class KeptFileTest(KeptFileCases, WaylandTestCase):
    def setUp(self):
        super().setUp()
        self.compositor = self.start_compositor(TestCompositor)

    def placed(self):
        self.compositor.expect("selection")

    def peer_reads(self):
        out = self.path("read")
        self.compositor.command(f"read text/plain;charset=utf-8 {out} -1")
        count = self.compositor.expect("read")
        data = self.read_file("read")
        self.assertEqual(count, [str(len(data))])
        return data


if __name__ == "__main__":
    unittest.main()
