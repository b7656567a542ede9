"""What goes wrong on a desktop, and what kovdan does then: no display, a
display that ends under a serving owner, an owner that never answers, and
requestors that stop half way through a large transfer."""

import subprocess
import unittest

from kovdan_e2e import CLIPBOARD_ERROR
from x11_session import X11TestCase, helper, unused_display, wait_for_exit
from x11_texts import MIB, first_difference, sized_text


class FaultTest(X11TestCase):
    def place(self, data):
        source = self.write_file("placed", data)
        self.assertEqual(self.kovdan("/R", source), (0, b""))

    def test_unreachable_display_is_a_clear_refusal(self):
        self.env["DISPLAY"] = unused_display()
        source = self.write_file("placed", b"text")
        status, output = self.kovdan("/R", source)
        self.assertEqual(status, 1)
        self.assertIn(f"cannot open display {self.env['DISPLAY']}".encode(), output)
        self.assertEqual(self.kovdan("/W", "out"), (2, CLIPBOARD_ERROR))

    def test_owner_ends_with_its_display(self):
        self.place(b"text")
        owner = self.only_owner()
        self.display.stop()
        self.assertTrue(wait_for_exit(owner), "the owner outlived its display")

    def test_owner_that_stops_answering_gives_no_text(self):
        for manner in ["silent", "stalled-incr"]:
            with self.subTest(manner):
                owner = self.start_peer(helper("test-owner"), manner)
                self.assertEqual(owner.stdout.readline(), b"owning\n")
                self.assertEqual(self.kovdan("/W", "out", timeout=30), (2, CLIPBOARD_ERROR))
                self.assertIsNone(owner.poll(), "the owner was expected to hold on")

    def start_paused_requestor(self):
        """A requestor that stops after the first INCR chunk until told to go on."""
        output = open(self.path("paused-output"), "wb")
        self.addCleanup(output.close)
        paused = self.start_peer(helper("selection-requestor"), "--pause", "UTF8_STRING",
                                 stdin=subprocess.PIPE, stdout=output)
        self.assertEqual(paused.stderr.readline(), b"incr\n")
        self.assertEqual(paused.stderr.readline(), b"paused\n")
        return paused

    def test_stopped_requestor_blocks_no_other(self):
        data = sized_text(16 * MIB + 1)
        self.place(data)
        self.start_paused_requestor()
        done = self.run_peer("xclip", "-o", "-selection", "clipboard")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIsNone(first_difference(done.stdout, data))
        self.assertEqual(self.kovdan("/W", "out"), (0, b""))
        self.assertIsNone(first_difference(self.read_file("out"), data))

    def test_transfer_under_way_ends_after_the_selection_is_lost(self):
        data = sized_text(16 * MIB + 1)
        self.place(data)
        owner = self.only_owner()
        paused = self.start_paused_requestor()
        self.xclip_owns(b"new")
        paused.stdin.write(b"go on\n")
        paused.stdin.close()
        self.assertEqual(paused.wait(timeout=60), 0)
        self.assertIsNone(first_difference(self.read_file("paused-output"), data))
        self.assertTrue(wait_for_exit(owner), "the owner kept running after its last transfer")
        self.assertEqual(self.kovdan("/W"), (0, b"new"))


if __name__ == "__main__":
    unittest.main()
