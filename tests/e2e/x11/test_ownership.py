"""The background owner that keeps a placed text on CLIPBOARD: it replaces
the one before it, ends when another program takes the selection, and is
detached from the program that started it, so no caller ever waits on it."""

import os
import select
import subprocess
import unittest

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

    def test_command_substitution_returns_while_the_owner_serves(self):
        source = self.write_file("placed", b"text")
        # A shell reads the substitution's pipe to its end: an owner that kept
        # it open would hold the shell until the timeout ends the test.
        done = subprocess.run(["sh", "-c", 'out=$("$0" /R "$1"); printf "[%s]" "$out"', os.environ["KOVDAN"],
                               source], cwd=self.dir, env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=20)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"[]", b""))
        self.only_owner()
        self.assertEqual(self.xclip_reads(), b"text")

    def test_owner_keeps_nothing_of_its_caller(self):
        source = self.write_file("placed", b"text")
        terminal, terminal_side = os.openpty()
        self.addCleanup(os.close, terminal)
        inherited_read, inherited_write = os.pipe()
        self.addCleanup(os.close, inherited_read)

        def on_terminal():
            os.login_tty(terminal_side)

        caller = subprocess.Popen([os.environ["KOVDAN"], "/R", source], cwd=self.dir, env=self.env,
                                  preexec_fn=on_terminal, pass_fds=[inherited_write])
        os.close(terminal_side)
        os.close(inherited_write)
        self.assertEqual(caller.wait(timeout=20), 0)

        owner = self.only_owner()
        status = process_status(owner)
        self.assertEqual(status[TERMINAL], "0", "the owner has a controlling terminal")
        self.assertNotEqual(status[SESSION], str(caller.pid), "the owner stayed in its caller's session")
        self.assertEqual(os.readlink(f"/proc/{owner}/cwd"), "/")
        descriptors = {int(fd): os.readlink(f"/proc/{owner}/fd/{fd}") for fd in os.listdir(f"/proc/{owner}/fd")}
        self.assertEqual([descriptors.get(fd) for fd in (0, 1, 2)], ["/dev/null"] * 3)
        others = [target for fd, target in descriptors.items() if fd > 2]
        self.assertTrue(all(target.startswith("socket:") for target in others), descriptors)
        # Nobody holds the write end any more: the reader sees its end at once.
        self.assertTrue(select.select([inherited_read], [], [], 5)[0])
        self.assertEqual(os.read(inherited_read, 1), b"")
        self.assertEqual(self.xclip_reads(), b"text")


    def test_caller_without_standard_descriptors(self):
        # Its X connection then lands on one of them, which the owner must
        # point at /dev/null.
        source = self.write_file("placed", b"text")
        done = subprocess.run(["sh", "-c", 'exec "$0" /R "$1" <&- >&- 2>&-', os.environ["KOVDAN"],
                               source], cwd=self.dir, env=self.env, timeout=20)
        self.assertEqual(done.returncode, 0)
        owner = self.only_owner()
        self.assertEqual([os.readlink(f"/proc/{owner}/fd/{fd}") for fd in (0, 1, 2)],
                         ["/dev/null"] * 3)
        self.assertEqual(self.xclip_reads(), b"text")


if __name__ == "__main__":
    unittest.main()
