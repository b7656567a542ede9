"""kovdan and the peer tools on one X display, both ways: every kind of text
of the store's round trips byte for byte, and sizes from one byte to 256 MiB."""

import unittest

from desktop_cases import PeerToKovdanCases
from kovdan_e2e import ROUND_TRIPS, nul_warning
from x11_session import X11TestCase
from sized_texts import KIB, MIB, sized_text

# 16 MiB + 1 and 256 MiB are above the server's largest request, so they
# travel by INCR; 1 MiB + 1 is one property read in pieces.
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
    "16_MiB_plus_1": 16 * MIB + 1,
    "256_MiB": 256 * MIB,
}

READERS = {
    "xclip": ("xclip", "-o", "-selection", "clipboard"),
    "xsel": ("xsel", "-o", "-b"),
}


class InteropTestCase(X11TestCase):
    def read_with(self, reader):
        path = self.path("read-" + reader)
        with open(path, "wb") as out:
            done = self.run_peer(*READERS[reader], stdout=out)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(path, "rb") as f:
            return f.read()

    def place(self, data):
        source = self.write_file("placed", data)
        self.assertEqual(self.kovdan("/R", source), (0, b"", nul_warning(source, data)))


class KovdanToPeersTest(InteropTestCase):
    def test_every_kind_of_text(self):
        for name, (data, placed) in ROUND_TRIPS.items():
            self.place(data)
            for reader in READERS:
                with self.subTest(name, reader=reader):
                    self.assertEqual(self.read_with(reader), placed)

    def test_sizes(self):
        for name, size in SIZES.items():
            data = sized_text(size)
            self.place(data)
            for reader in READERS:
                with self.subTest(name, reader=reader):
                    self.assertSameBytes(self.read_with(reader), data)


class PeersToKovdanTest(PeerToKovdanCases, InteropTestCase):
    SIZES = SIZES

if __name__ == "__main__":
    unittest.main()
