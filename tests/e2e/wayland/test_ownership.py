"""The background owner that keeps a placed text on the Wayland clipboard:
it replaces the one before it, ends when another program sets the clipboard,
and is detached from the program that started it."""

import os
import select
import subprocess
import unittest

from processes import process_status, wait_for_exit
from wayland_session import WaylandTestCase

# fields of /proc/PID/stat after the command name
SESSION = 3
TERMINAL = 4


class OwnershipTest(WaylandTestCase):
    def setUp(self):
        super().setUp()
        self.start_compositor()

    def place(self, data, name="placed"):
        source = self.write_file(name, data)
        self.assertEqual(self.kovdan("/R", source), (0, b""))

    def test_second_placement_replaces_the_first_whose_owner_ends(self):
        self.place(b"first")
        first = self.only_owner()
        self.place(b"second")
        self.assertTrue(wait_for_exit(first), "the first owner kept running")
        self.assertNotEqual(self.only_owner(), first)
        self.assertEqual(self.wl_paste(), (0, b"second"))

    def test_owner_ends_when_wl_copy_takes_the_clipboard(self):
        self.place(b"ours")
        owner = self.only_owner()
        self.wl_copy(b"theirs")
        self.assertTrue(wait_for_exit(owner), "the owner kept running")
        self.assertEqual(self.kovdan("/W"), (0, b"theirs"))

    def test_command_substitution_returns_while_the_owner_serves(self):
        source = self.write_file("placed", b"text")
        # A shell reads the substitution's pipe to its end: an owner that kept
        # it open would hold the shell until the timeout ends the test.
        done = subprocess.run(["sh", "-c", 'out=$("$0" /R "$1"); printf "[%s]" "$out"',
                               os.environ["KOVDAN"], source], cwd=self.dir, env=self.env,
                              input=b"", capture_output=True, timeout=20)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"[]", b""))
        self.only_owner()
        self.assertEqual(self.wl_paste(), (0, b"text"))

    def test_owner_keeps_nothing_of_its_caller(self):
        source = self.write_file("placed", b"text")
        terminal, terminal_side = os.openpty()
        self.addCleanup(os.close, terminal)
        inherited_read, inherited_write = os.pipe()
        self.addCleanup(os.close, inherited_read)

        caller = subprocess.Popen([os.environ["KOVDAN"], "/R", source], cwd=self.dir,
                                  env=self.env, preexec_fn=lambda: os.login_tty(terminal_side),
                                  pass_fds=[inherited_write])
        os.close(terminal_side)
        os.close(inherited_write)
        self.assertEqual(caller.wait(timeout=20), 0)

        owner = self.only_owner()
        status = process_status(owner)
        self.assertEqual(status[TERMINAL], "0", "the owner has a controlling terminal")
        self.assertEqual(status[SESSION], str(owner), "the owner is not in a session of its own")
        self.assertEqual(os.readlink(f"/proc/{owner}/cwd"), "/")
        descriptors = {int(fd): os.readlink(f"/proc/{owner}/fd/{fd}")
                       for fd in os.listdir(f"/proc/{owner}/fd")}
        self.assertEqual([descriptors.get(fd) for fd in (0, 1, 2)], ["/dev/null"] * 3)
        others = [target for fd, target in descriptors.items() if fd > 2]
        self.assertEqual(len(others), 1, descriptors)
        self.assertTrue(others[0].startswith("socket:"), descriptors)
        # Nobody holds the write end any more: the reader sees its end at once.
        self.assertTrue(select.select([inherited_read], [], [], 5)[0])
        self.assertEqual(os.read(inherited_read, 1), b"")
        self.assertEqual(self.wl_paste(), (0, b"text"))

    def test_caller_without_standard_descriptors(self):
        # Its connection then lands on one of them, which the owner must
        # point at /dev/null before it connects anew.
        source = self.write_file("placed", b"text")
        done = subprocess.run(["sh", "-c", 'exec "$0" /R "$1" <&- >&- 2>&-',
                               os.environ["KOVDAN"], source], cwd=self.dir, env=self.env,
                              timeout=20)
        self.assertEqual(done.returncode, 0)
        owner = self.only_owner()
        self.assertEqual([os.readlink(f"/proc/{owner}/fd/{fd}") for fd in (0, 1, 2)],
                         ["/dev/null"] * 3)
        self.assertEqual(self.wl_paste(), (0, b"text"))


if __name__ == "__main__":
    unittest.main()
