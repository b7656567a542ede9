"""--primary on X11: PRIMARY in place of CLIPBOARD, against xclip and xsel,
with texts large enough for INCR."""

import subprocess
import unittest

from desktop_cases import PrimarySelectionCases
from sized_texts import MIB
from x11_session import X11TestCase

# 16 MiB + 1 is above the server's largest request: INCR.
SIZES = {"5_bytes": 5, "16_MiB_plus_1": 16 * MIB + 1}


class PrimaryTest(PrimarySelectionCases, X11TestCase):
    PRIMARY_PEERS = ("xclip", "xsel")
    PRIMARY_SIZES = SIZES

    def peer_places_primary(self, peer, data):
        if peer == "xclip":
            owner = self.start_peer("xclip", "-i", "-selection", "primary", "-quiet",
                                    stdin=subprocess.PIPE)
            owner.stdin.write(data)
            owner.stdin.close()
            self.assertIn(b"Waiting for selection requests", owner.stderr.readline())
        else:
            # xsel's parent returns once its background child owns PRIMARY.
            done = self.run_peer("xsel", "-i", "-p", data=data)
            self.assertEqual(done.returncode, 0, done.stderr)

    def peer_reads_primary(self, peer):
        command = {"xclip": ("xclip", "-o", "-selection", "primary"),
                   "xsel": ("xsel", "-o", "-p")}[peer]
        done = self.run_peer(*command)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout


if __name__ == "__main__":
    unittest.main()
