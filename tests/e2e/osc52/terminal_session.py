"""kovdan run on a pseudo-terminal of the test's own.

The program starts in a new session, so it can never reach the terminal of
whoever runs the tests; given a pty, that pty becomes its controlling
terminal. Everything written to the pty is read from its master side while
the program runs, until the last process that holds the pty lets it go.
"""

import base64
import binascii
import fcntl
import os
import subprocess
import termios
import threading
import time

import kovdan_e2e

TIMEOUT = 60
OSC52_LIMIT = 786426
# A library that, preloaded, makes the pty count its output queue.
COUNTED_TERMINAL_QUEUE = os.environ.get("KOVDAN_COUNTED_TERMINAL_QUEUE", "")

CAN, SUB, ESC, BEL, DEL = 0x18, 0x1A, 0x1B, 0x07, 0x7F
# What ends a sequence cut short, at any byte: DEL, which no base64 has, and
# CAN. Through screen, the pass-through string is ended first and the two go
# to the outer terminal in a string of their own.
CANCEL = b"\x7f\x18"
SCREEN_CANCEL = b"\x1b\\" + b"\x1bP\x7f\x18\x1b\\"


def osc52(text, target=b"c"):
    """The sequence a terminal is sent for text: for its clipboard, or with
    target p for its primary selection."""
    return b"\x1b]52;" + target + b";" + base64.b64encode(text) + b"\x07"


def screen_wrapped(sequence, piece=256):
    """The sequence in screen's pass-through strings of at most piece bytes."""
    return b"".join(b"\x1bP" + sequence[at:at + piece] + b"\x1b\\"
                    for at in range(0, len(sequence), piece))


class TerminalParser:
    """What a VT-style terminal makes of the bytes it is sent: it is on the
    ground, in an escape, a CSI, or a string (OSC, DCS, SOS, PM, APC). CAN
    and SUB end any sequence; ESC ends a string, ESC \\ as its terminator;
    BEL ends an OSC. Every string that ends is kept with the way it ended, as
    some terminals act on a string however it ends."""

    def __init__(self):
        self.state = "ground"
        self.kind = None
        self.string = bytearray()
        self.strings = []
        self.text = bytearray()

    def feed(self, data):
        for byte in data:
            self._byte(byte)
        return self

    def _end_string(self, how):
        self.strings.append((self.kind, bytes(self.string), how))

    def _byte(self, byte):
        if byte in (CAN, SUB):
            if self.state in ("string", "string_escape"):
                self._end_string("cancelled")
            self.state = "ground"
        elif self.state == "ground":
            if byte == ESC:
                self.state = "escape"
            elif 0x20 <= byte < DEL:
                self.text.append(byte)
        elif self.state == "escape":
            if byte == ord("["):
                self.state = "csi"
            elif byte in b"]PX^_":
                self.state, self.kind, self.string = "string", chr(byte), bytearray()
            elif 0x30 <= byte < DEL:
                self.state = "ground"
        elif self.state == "csi":
            if byte == ESC:
                self.state = "escape"
            elif 0x40 <= byte < DEL:
                self.state = "ground"
        elif self.state == "string":
            if byte == ESC:
                self.state = "string_escape"
            elif byte == BEL and self.kind == "]":
                self._end_string("terminated")
                self.state = "ground"
            elif byte >= 0x20:
                self.string.append(byte)
        elif byte == ord("\\"):
            self._end_string("terminated")
            self.state = "ground"
        else:
            self._end_string("interrupted")
            self.state = "escape"
            self._byte(byte)

    def copied_texts(self):
        """The texts of the OSC 52 strings that ended, however they ended,
        whose base64 decodes: what a terminal that acts on them all takes."""
        texts = []
        for kind, string, _ in self.strings:
            fields = string.split(b";", 2)
            if kind != "]" or len(fields) != 3 or fields[0] != b"52":
                continue
            try:
                texts.append(base64.b64decode(fields[2], validate=True))
            except binascii.Error:
                pass
        return texts


# What kovdan /W asks the terminal: the OSC 52 question, then the device
# attributes request.
QUERY = b"\x1b]52;c;?\x07\x1b[c"
PRIMARY_QUERY = b"\x1b]52;p;?\x07\x1b[c"
# A VT-style terminal's answer to the device attributes request, as xterm
# gives it.
ATTRIBUTES = b"\x1b[?64;1;2;6;9;15;18;21;22c"


def osc52_reply(text, target=b"c", end=b"\x07", attributes_inside=True):
    """A terminal's answer to QUERY for text, as xterm and foot send it: the
    reply's fields, the answer to the attributes request, the base64 and its
    end; with attributes_inside false, as tmux sends it, the attributes
    after the reply."""
    head = b"\x1b]52;" + target + b";"
    body = base64.b64encode(text) + end
    return head + ATTRIBUTES + body if attributes_inside else head + body + ATTRIBUTES


class Answer:
    """A terminal that answers once it has been asked: the pieces, written
    to the master one after another once question has arrived whole, with
    pause seconds between them. asked_at is when the question had come,
    sent_at when the last piece went."""

    def __init__(self, *pieces, pause=0.0, question=QUERY):
        self.pieces = pieces
        self.pause = pause
        self.question = question
        self.asked_at = None
        self.sent_at = None

    def __call__(self, master, received):
        if self.asked_at is not None or self.question not in received:
            return
        self.asked_at = time.monotonic()
        for piece in self.pieces:
            view = memoryview(piece)
            while view:
                view = view[os.write(master, view):]
            if self.pause:
                time.sleep(self.pause)
        self.sent_at = time.monotonic()


class TerminalReader(threading.Thread):
    """Reads a pty's master until every holder of the slave is gone; an
    answer, given each time what has been received, may write to it."""

    def __init__(self, master, answer=None):
        super().__init__(daemon=True)
        self.master = master
        self.answer = answer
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
            if self.answer is not None:
                self.answer(self.master, self.received)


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
                        terminal=None, resume_after=None, counted_queue=False, answer=None,
                        started=None, modes=None):
        """Runs command as on_terminal runs kovdan, with None for a standard
        stream that is the pty; returns (status, stdout, stderr, what the
        terminal received). terminal, given the pty's master and slave
        before the command starts, makes a terminal that stalls: the master
        is read only once the command has ended, or resume_after seconds
        after it started, and a terminal paused with Ctrl-S is resumed
        then. With counted_queue, the pty counts its output queue. answer
        (an Answer) answers what the command asks the terminal; started,
        given the process and the master once the command runs, acts on it
        meanwhile. modes, a dict, gets the terminal's modes "before" the
        command started and "after" it ended."""
        master, slave = os.openpty()
        if modes is not None:
            modes["before"] = termios.tcgetattr(master)
        stalled = -1
        reader = TerminalReader(master, answer)
        if counted_queue:
            if not COUNTED_TERMINAL_QUEUE:
                self.fail("KOVDAN_COUNTED_TERMINAL_QUEUE names no library")
            env = dict(env, LD_PRELOAD=COUNTED_TERMINAL_QUEUE, KOVDAN_TERMINAL_MASTER=str(master),
                       ASAN_OPTIONS="verify_asan_link_order=0")
        resumed = threading.Lock()

        def resume():
            with resumed:
                if reader.ident is None:
                    termios.tcflow(stalled, termios.TCOON)
                    reader.start()

        resumption = threading.Timer(resume_after or 0, resume)
        try:
            def take_terminal():
                if controlling:
                    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

            if terminal is not None:
                terminal(master, slave)
                stalled = os.dup(slave)
            process = subprocess.Popen(
                command, cwd=self.dir, env=env, stdin=slave if stdin is None else stdin,
                stdout=slave if stdout is None else stdout,
                stderr=slave if stderr is None else stderr, start_new_session=True,
                pass_fds=[slave, master] if counted_queue else [slave], preexec_fn=take_terminal)
            os.close(slave)
            slave = -1
            if terminal is None:
                reader.start()
            elif resume_after is not None:
                resumption.start()
            if started is not None:
                started(process, master)
            try:
                output, errors = process.communicate(timeout=timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.communicate()
                raise
            if terminal is not None:
                resumption.cancel()
                resume()
                with resumed:
                    os.close(stalled)
                    stalled = -1
            reader.join(timeout)
            self.assertFalse(reader.is_alive(), "the terminal was not let go")
            if modes is not None:
                modes["after"] = termios.tcgetattr(master)
            return process.returncode, output, errors, bytes(reader.received)
        finally:
            if slave >= 0:
                os.close(slave)
            resumption.cancel()
            with resumed:
                if stalled >= 0:
                    os.close(stalled)
            if not reader.is_alive():
                os.close(master)
