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
import signal
import subprocess
import time

import kovdan_e2e
from kovdan_e2e import checked, libc

CLONE_NEWNET = 0x40000000
PR_SET_CHILD_SUBREAPER = 36
TIMEOUT = 120
# How long a background owner may take to notice that it has to end.
EXIT_TIMEOUT = 10


def process_status(pid):
    """The fields of /proc/PID/stat after the command name, or None."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None


def children():
    """The pids whose parent is this process."""
    me = str(os.getpid())
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            status = process_status(entry)
            if status is not None and status[1] == me:
                found.append(int(entry))
    return found


def wait_for_exit(pid, timeout=EXIT_TIMEOUT):
    """Reaps the child pid; False when it is still running after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            done, _ = os.waitpid(pid, os.WNOHANG)
        except ChildProcessError:
            return True
        if done == pid:
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)


def become_subreaper():
    """Makes this process the parent of whatever its children leave behind."""
    checked(libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0))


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
        if self.server.poll() is None:
            os.kill(self.server.pid, signal.SIGTERM)
            try:
                self.server.wait(timeout=EXIT_TIMEOUT)
            except subprocess.TimeoutExpired:
                os.kill(self.server.pid, signal.SIGKILL)
                self.server.wait()


def unused_display():
    """A display that no server answers: in the test's network namespace
    only its own Xvfb listens, so only a server socket in the file system,
    which Xvfb's lock file comes with, could answer."""
    number = 4000 + os.getpid() % 1000
    while os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
        number += 1
    return f":{number}"


def end_leftovers():
    """Waits for every child left once the display is gone; kills by pid
    and returns those that did not end by themselves."""
    stuck = []
    for pid in children():
        if not wait_for_exit(pid):
            stuck.append(pid)
            os.kill(pid, signal.SIGKILL)
            wait_for_exit(pid)
    return stuck


class X11TestCase(kovdan_e2e.KovdanTestCase):
    """A KovdanTestCase whose clipboard is a fresh X display's CLIPBOARD."""

    def setUp(self):
        super().setUp()
        kovdan_e2e.require_root(self, "a network namespace of the display's own")
        log = open(self.path("Xvfb.log"), "wb")
        self.addCleanup(log.close)
        self.display = XDisplay(log)
        self.addCleanup(self._end_display)
        self.env["DISPLAY"] = self.display.name
        self.peers = {self.display.server.pid}

    def _end_display(self):
        self.display.stop()
        stuck = end_leftovers()
        self.assertEqual(stuck, [], "processes still running after their display ended")

    def run_peer(self, *command, data=b"", stdout=subprocess.PIPE, timeout=TIMEOUT):
        """Runs a peer tool on the display; returns the CompletedProcess."""
        return subprocess.run(list(command), cwd=self.dir, env=self.env, input=data,
                              stdout=stdout, stderr=subprocess.PIPE, timeout=timeout)

    def start_peer(self, *command, **options):
        """Starts a peer tool on the display and leaves it running; its
        standard input is at its end unless options ask for another."""
        options.setdefault("stdout", subprocess.PIPE)
        options.setdefault("stderr", subprocess.PIPE)
        ended_input = "stdin" not in options
        if ended_input:
            options["stdin"] = subprocess.PIPE
        peer = subprocess.Popen(list(command), cwd=self.dir, env=self.env, **options)
        if ended_input:
            peer.stdin.close()
            peer.stdin = None
        self.peers.add(peer.pid)
        self.addCleanup(self._end_peer, peer)
        return peer

    def _end_peer(self, peer):
        if peer.poll() is None:
            os.kill(peer.pid, signal.SIGKILL)
        peer.wait()
        for stream in (peer.stdin, peer.stdout, peer.stderr):
            if stream is not None:
                stream.close()

    def xclip_owns(self, data):
        """xclip takes CLIPBOARD with data; returns once it holds it."""
        peer = self.start_peer("xclip", "-i", "-selection", "clipboard", "-quiet",
                               stdin=subprocess.PIPE)
        peer.stdin.write(data)
        peer.stdin.close()
        line = peer.stderr.readline()
        self.assertIn(b"Waiting for selection requests", line)
        return peer

    def owners(self):
        """The background processes this test's programs left running."""
        running = []
        for pid in children():
            status = process_status(pid)
            if pid not in self.peers and status is not None and status[0] != "Z":
                running.append(pid)
        return running

    def only_owner(self):
        found = self.owners()
        self.assertEqual(len(found), 1, f"expected one background owner, found {found}")
        return found[0]


HELPERS = os.environ.get("KOVDAN_X11_HELPERS", "")


def helper(name):
    """A peer program of the tests' own (see CMakeLists.txt)."""
    return os.path.join(HELPERS, name)
