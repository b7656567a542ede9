"""Peers and the processes a test leaves behind: the test process becomes a
child subreaper, so that background owners that the programs under test
start become its children, to be found, waited for and, at the end,
checked."""

import os
import select
import signal
import subprocess
import time

import kovdan_e2e
from kovdan_e2e import checked, libc
from sized_texts import first_difference

PR_SET_CHILD_SUBREAPER = 36
# How long a peer tool may take for one run.
TIMEOUT = 120
# How long a background owner may take to notice that it has to end.
EXIT_TIMEOUT = 10


def become_subreaper():
    """Makes this process the parent of whatever its children leave behind."""
    checked(libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0))


def process_status(pid):
    """The fields of /proc/PID/stat after the command name, or None."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None


def is_kovdan(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe") == os.path.realpath(kovdan_e2e.KOVDAN)
    except OSError:
        return False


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


def stop(process):
    """Ends a server the test started, by its pid."""
    if process.poll() is None:
        os.kill(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout=EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            os.kill(process.pid, signal.SIGKILL)
            process.wait()


def end_leftovers(kept=()):
    """Waits for every child left once the display is gone, but those kept;
    kills by pid and returns those that did not end by themselves."""
    stuck = []
    for pid in set(children()) - set(kept):
        if not wait_for_exit(pid):
            stuck.append(pid)
            os.kill(pid, signal.SIGKILL)
            wait_for_exit(pid)
    return stuck


class Lines:
    """The lines that a program writes to a pipe, each as it arrives."""

    def __init__(self, pipe):
        self.pipe = pipe.fileno()
        self.pending = b""

    def line(self, timeout):
        """The next line without its end; None when none comes within
        timeout seconds or the pipe ends."""
        deadline = time.monotonic() + timeout
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.pipe], [], [], left)[0]:
                return None
            piece = os.read(self.pipe, 4096)
            if not piece:
                return None
            self.pending += piece
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode()


class DesktopTestCase(kovdan_e2e.KovdanTestCase):
    """A KovdanTestCase on a desktop's clipboard, with the peer tools that
    use it and the background owners that the runs leave behind."""

    def setUp(self):
        super().setUp()
        become_subreaper()
        self.peers = set()

    def assert_no_leftovers(self):
        """Call once a display is gone: every owner must have ended. Peers
        still running (another display) are their own cleanups'."""
        stuck = end_leftovers(self.peers)
        self.assertEqual(stuck, [], "processes still running after their display ended")

    def assertSameBytes(self, actual, expected):
        difference = first_difference(actual, expected)
        if difference is not None:
            self.fail(difference)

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

    def owners(self):
        """The background kovdan processes this test's runs left running."""
        running = []
        for pid in children():
            status = process_status(pid)
            if (pid not in self.peers and status is not None and status[0] != "Z"
                    and is_kovdan(pid)):
                running.append(pid)
        return running

    def last_owner(self):
        """The one owner left once the replaced ones have ended."""
        deadline = time.monotonic() + EXIT_TIMEOUT
        while len(self.owners()) > 1 and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.only_owner()

    def only_owner(self):
        found = self.owners()
        self.assertEqual(len(found), 1, f"expected one background owner, found {found}")
        return found[0]
