"""The background owner that keeps a placed text on CLIPBOARD: it replaces
the one before it, ends when another program takes the selection, and is
detached from the program that started it, so no caller ever waits on it."""

import os
import select
import unittest

from kovdan_e2e import CLOSED
from x11_session import X11TestCase, process_status, wait_for_exit

# fields of /proc/PID/stat after the command name
SESSION = 3
TERMINAL = 4


class OwnershipTest(X11TestCase):
    def place(self, data, name="placed"):
        source = self.write_file(name, data)
        self.assertEqual(self.kovdan("/R", source), (0, b""))

    def xclip_reads(self):
        done = self.run_peer("xclip", "-o", "-selection", "clipboard")
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def test_second_placement_replaces_the_first_whose_owner_ends(self):
        self.place(b"first")
        first = self.only_owner()
        self.place(b"second")
        self.assertTrue(wait_for_exit(first), "the first owner kept running")
        self.assertNotEqual(self.only_owner(), first)
        self.assertEqual(self.xclip_reads(), b"second")

    def test_owner_ends_when_a_peer_takes_the_clipboard(self):
        self.place(b"ours")
        owner = self.only_owner()
        self.xclip_owns(b"theirs")
        self.assertTrue(wait_for_exit(owner), "the owner kept running")
        self.assertEqual(self.kovdan("/W"), (0, b"theirs"))

    def test_caller_that_reads_its_output_to_the_end_returns_while_the_owner_serves(self):
        # As a shell's x=$(kovdan /R f) does, the helper reads standard output
        # and error to their end: an owner that kept either open would hold
        # the caller until the timeout ends the test.
        self.assertEqual(self.kovdan("/R", self.write_file("placed", b"text"), timeout=20), (0, b""))
        self.only_owner()
        self.assertEqual(self.xclip_reads(), b"text")

    def test_owner_keeps_nothing_of_its_caller(self):
        source = self.write_file("placed", b"text")
        terminal, terminal_side = os.openpty()
        self.addCleanup(os.close, terminal)
        inherited_read, inherited_write = os.pipe()
        self.addCleanup(os.close, inherited_read)
        try:
            self.assertEqual(self.kovdan("/R", source, stdin=terminal_side, terminal=True,
                                         pass_fds=[inherited_write], timeout=20), (0, b""))
        finally:
            os.close(terminal_side)
            os.close(inherited_write)

        owner = self.only_owner()
        status = process_status(owner)
        self.assertEqual(status[TERMINAL], "0", "the owner has a controlling terminal")
        self.assertEqual(status[SESSION], str(owner), "the owner is in no session of its own")
        self.assertEqual(os.readlink(f"/proc/{owner}/cwd"), "/")
        descriptors = {int(fd): os.readlink(f"/proc/{owner}/fd/{fd}") for fd in os.listdir(f"/proc/{owner}/fd")}
        self.assertEqual([descriptors.get(fd) for fd in (0, 1, 2)], ["/dev/null"] * 3)
        others = [target for fd, target in descriptors.items() if fd > 2]
        self.assertTrue(all(target.startswith("socket:") for target in others), descriptors)
        # Nobody holds the write end any more: the reader sees its end at once.
        self.assertTrue(select.select([inherited_read], [], [], 5)[0])
        self.assertEqual(os.read(inherited_read, 1), b"")
        self.assertEqual(self.xclip_reads(), b"text")

    def test_caller_without_standard_input_and_output(self):
        # Its X connection then lands on descriptor 0, which the owner must
        # point at /dev/null.
        source = self.write_file("placed", b"text")
        self.assertEqual(self.kovdan("/R", source, stdin=CLOSED, stdout=CLOSED, timeout=20),
                         (0, None))
        owner = self.only_owner()
        self.assertEqual([os.readlink(f"/proc/{owner}/fd/{fd}") for fd in (0, 1, 2)],
                         ["/dev/null"] * 3)
        self.assertEqual(self.xclip_reads(), b"text")


if __name__ == "__main__":
    unittest.main()
