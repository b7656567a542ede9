"""kovdan and wl-clipboard on one sway, both ways: every kind of text of the
store's round trips byte for byte, and sizes from nothing to 256 MiB."""

import unittest

from desktop_cases import PeerToKovdanCases
from kovdan_e2e import ROUND_TRIPS, nul_warning
from sized_texts import KIB, MIB, sized_text
from wayland_session import WaylandTestCase

SIZES = {
    "empty": 0,
    "1_byte": 1,
    # the first window of the stream that writes the text out, a huge
    # window after it, and one byte more of each
    "1_MiB_plus_64_KiB": MIB + 64 * KIB,
    "1_MiB_plus_64_KiB_plus_1": MIB + 64 * KIB + 1,
    "3_MiB_plus_64_KiB": 3 * MIB + 64 * KIB,
    "3_MiB_plus_64_KiB_plus_1": 3 * MIB + 64 * KIB + 1,
    "1_MiB_plus_1": MIB + 1,
    "2_MiB": 2 * MIB,
    "2_MiB_plus_1": 2 * MIB + 1,
    "64_MiB": 64 * MIB,
    "256_MiB": 256 * MIB,
}


class InteropTestCase(WaylandTestCase):
    def setUp(self):
        super().setUp()
        self.start_compositor()

    def place(self, data):
        source = self.write_file("placed", data)
        self.assertEqual(self.kovdan("/R", source, timeout=300),
                         (0, b"", nul_warning(source, data)))

    def wl_paste_into_file(self):
        with open(self.path("pasted"), "wb") as out:
            done = self.run_peer("wl-paste", "-n", stdout=out)
        self.assertEqual(done.returncode, 0, done.stderr)
        return self.read_file("pasted")


class KovdanToWlPasteTest(InteropTestCase):
    def test_every_kind_of_text(self):
        for name, (data, placed) in ROUND_TRIPS.items():
            with self.subTest(name):
                self.place(data)
                self.assertEqual(self.wl_paste_into_file(), placed)

    def test_sizes(self):
        for name, size in SIZES.items():
            with self.subTest(name):
                data = sized_text(size)
                self.place(data)
                self.assertSameBytes(self.wl_paste_into_file(), data)


class WlCopyToKovdanTest(PeerToKovdanCases, InteropTestCase):
    SIZES = SIZES

if __name__ == "__main__":
    unittest.main()
