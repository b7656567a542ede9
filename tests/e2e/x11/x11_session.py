"""A private X display for each test, and the peers that use it.

Each display runs in a network namespace of the test's own, since X's
abstract sockets are per namespace, and with a /tmp of the test's own,
where clients look for a server's socket file when no abstract socket
answers: no other program's display can answer in its place, and the
host's /tmp is never touched. The test process is a child subreaper, so
the background clipboard owners that kovdan and xclip leave behind become
its children: the test can find them, wait for them and, at the end, make
sure none is left. Xvfb is ended by its pid.
"""

import os
import select
import subprocess
import time

import kovdan_e2e
import processes
from kovdan_e2e import CLONE_NEWNET, checked, libc
# what the suites take from here
from processes import (become_subreaper, children, end_leftovers, process_status,  # noqa: F401
                       wait_for_exit)


class XDisplay:
    """An Xvfb of its own, reachable only from this process's namespaces."""

    def __init__(self, log):
        """log takes what the server prints."""
        become_subreaper()
        checked(libc.unshare(CLONE_NEWNET))
        reader, writer = os.pipe()
        # -displayfd reports the display number that the server took;
        # -noreset keeps the server from starting over, refusing
        # connections for a moment, each time its last client leaves, as
        # no desktop's server does.
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(writer), "-nolisten", "tcp", "-nolisten", "unix",
             "-noreset", "-screen", "0", "64x64x8"],
            pass_fds=[writer], stdin=subprocess.PIPE, stdout=log, stderr=log)
        self.server.stdin.close()
        os.close(writer)
        try:
            self.name = ":" + self._read_number(reader)
        finally:
            os.close(reader)

    def _read_number(self, reader):
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([reader], [], [], left)[0]:
                self.stop()
                raise RuntimeError("Xvfb did not start")
            piece = os.read(reader, 16)
            if not piece:
                self.stop()
                raise RuntimeError("Xvfb ended at start")
            number += piece
        return number.decode().strip()

    def unused_name(self):
        """A display that no server answers: in the test's namespaces only
        this Xvfb listens."""
        return f":{int(self.name[1:]) + 1}"

    def stop(self):
        processes.stop(self.server)


def start_display(test):
    """An XDisplay for test, in a /tmp of the test's own; the test ends it."""
    test.private_tmp()
    test.private_keymaps()
    log = open(test.path("Xvfb.log"), "wb")
    test.addCleanup(log.close)
    display = XDisplay(log)
    test.peers.add(display.server.pid)
    return display


class X11TestCase(processes.DesktopTestCase):
    """A KovdanTestCase whose clipboard is a fresh X display's CLIPBOARD."""

    def setUp(self):
        super().setUp()
        kovdan_e2e.require_root(self, "a network namespace of the display's own")
        self.display = start_display(self)
        self.addCleanup(self._end_display)
        self.env["DISPLAY"] = self.display.name

    def _end_display(self):
        self.display.stop()
        self.assert_no_leftovers()

    # The clipboard's peer for the shared desktop cases.
    def peer_places(self, data):
        self.xclip_owns(data)

    def peer_reads(self):
        done = self.run_peer("xclip", "-o", "-selection", "clipboard")
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def xclip_owns(self, data):
        """xclip takes CLIPBOARD with data; returns once it holds it."""
        peer = self.start_peer("xclip", "-i", "-selection", "clipboard", "-quiet",
                               stdin=subprocess.PIPE)
        peer.stdin.write(data)
        peer.stdin.close()
        line = peer.stderr.readline()
        self.assertIn(b"Waiting for selection requests", line)
        return peer


HELPERS = os.environ.get("KOVDAN_X11_HELPERS", "")


def helper(name):
    """A peer program of the tests' own (see CMakeLists.txt)."""
    return os.path.join(HELPERS, name)
