"""kovdan run on a pseudo-terminal of the test's own.

The program starts in a new session, so it can never reach the terminal of
whoever runs the tests; given a pty, that pty becomes its controlling
terminal. Everything written to the pty is read from its master side while
the program runs, until the last process that holds the pty lets it go.
"""

import base64
import fcntl
import os
import subprocess
import termios
import threading

import kovdan_e2e

TIMEOUT = 60
OSC52_LIMIT = 786426


def osc52(text, target=b"c"):
    """The sequence a terminal is sent for text: for its clipboard, or with
    target p for its primary selection."""
    return b"\x1b]52;" + target + b";" + base64.b64encode(text) + b"\x07"


def screen_wrapped(sequence, piece=256):
    """The sequence in screen's pass-through strings of at most piece bytes."""
    return b"".join(b"\x1bP" + sequence[at:at + piece] + b"\x1b\\"
                    for at in range(0, len(sequence), piece))


class TerminalReader(threading.Thread):
    """Reads a pty's master until every holder of the slave is gone."""

    def __init__(self, master):
        super().__init__(daemon=True)
        self.master = master
        self.received = bytearray()

    def run(self):
        while True:
            try:
                piece = os.read(self.master, 1 << 16)
            except OSError:
                # EIO: no process holds the slave any more.
                return
            if not piece:
                return
            self.received += piece


class TerminalTestCase(kovdan_e2e.KovdanTestCase):
    """A KovdanTestCase whose runs may have a terminal of their own."""

    def on_terminal(self, *args, env=None, controlling=True, stdin=subprocess.PIPE,
                    timeout=TIMEOUT):
        """Runs kovdan in a new session with a fresh pty; returns (status,
        stdout, stderr, what the terminal received). The pty is its
        controlling terminal unless controlling is false; stdin None makes
        the pty its standard input too, and by default it is at its end."""
        return self.run_on_terminal(self.command(*args), self.env if env is None else env,
                                    controlling=controlling, stdin=stdin, timeout=timeout)

    def run_on_terminal(self, command, env, controlling=True, stdin=subprocess.PIPE,
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT,
                        terminal=None):
        """Runs command as on_terminal runs kovdan, with None for a standard
        stream that is the pty; returns (status, stdout, stderr, what the
        terminal received). terminal, given the pty's master and slave
        before the command starts, makes a terminal that stalls: the master
        is then never read."""
        master, slave = os.openpty()
        reader = TerminalReader(master)
        try:
            def take_terminal():
                if controlling:
                    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

            if terminal is not None:
                terminal(master, slave)
            process = subprocess.Popen(
                command, cwd=self.dir, env=env, stdin=slave if stdin is None else stdin,
                stdout=slave if stdout is None else stdout,
                stderr=slave if stderr is None else stderr, start_new_session=True,
                pass_fds=[slave], preexec_fn=take_terminal)
            os.close(slave)
            slave = -1
            if terminal is None:
                reader.start()
            try:
                output, errors = process.communicate(timeout=timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.communicate()
                raise
            if terminal is None:
                reader.join(timeout)
                self.assertFalse(reader.is_alive(), "the terminal was not let go")
            return process.returncode, output, errors, bytes(reader.received)
        finally:
            if slave >= 0:
                os.close(slave)
            if not reader.is_alive():
                os.close(master)
