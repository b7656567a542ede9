"""A private X display for each test, and the peers that use it.

Each display runs in a network namespace of the test's own, since X's
abstract sockets are per namespace: no other program's display can answer
in its place. The test process is a child subreaper, so the background
clipboard owners that kovdan and xclip leave behind become its children:
the test can find them, wait for them and, at the end, make sure none is
left. Xvfb is ended by its pid.
"""

import os
import select
import subprocess
import time

import kovdan_e2e
import processes
from kovdan_e2e import checked, libc
# what the suites take from here
from processes import (become_subreaper, children, end_leftovers, process_status,  # noqa: F401
                       wait_for_exit)

CLONE_NEWNET = 0x40000000


class XDisplay:
    """An Xvfb of its own, reachable only from this process's namespace."""

    def __init__(self, log=subprocess.DEVNULL):
        """log takes what the server prints."""
        become_subreaper()
        checked(libc.unshare(CLONE_NEWNET))
        reader, writer = os.pipe()
        # -displayfd picks a display number whose lock file is free, so
        # tests running side by side never share one; -noreset keeps the
        # server from starting over, refusing connections for a moment,
        # each time its last client leaves, as no desktop's server does.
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

    def stop(self):
        processes.stop(self.server)


def unused_display():
    """A display that no server answers: in the test's network namespace
    only its own Xvfb listens, so only a server socket in the file system,
    which Xvfb's lock file comes with, could answer."""
    number = 4000 + os.getpid() % 1000
    while os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
        number += 1
    return f":{number}"


class X11TestCase(processes.DesktopTestCase):
    """A KovdanTestCase whose clipboard is a fresh X display's CLIPBOARD."""

    def setUp(self):
        super().setUp()
        kovdan_e2e.require_root(self, "a network namespace of the display's own")
        log = open(self.path("Xvfb.log"), "wb")
        self.addCleanup(log.close)
        self.display = XDisplay(log)
        self.addCleanup(self._end_display)
        self.env["DISPLAY"] = self.display.name
        self.peers.add(self.display.server.pid)

    def _end_display(self):
        self.display.stop()
        self.assert_no_leftovers()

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
