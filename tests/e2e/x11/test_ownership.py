"""The background owner that keeps a placed text on CLIPBOARD, against
xclip."""

import unittest

from desktop_cases import OwnershipCases
from x11_session import X11TestCase


class OwnershipTest(OwnershipCases, X11TestCase):
    def peer_places(self, data):
        self.xclip_owns(data)

    def peer_reads(self):
        done = self.run_peer("xclip", "-o", "-selection", "clipboard")
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout


if __name__ == "__main__":
    unittest.main()
