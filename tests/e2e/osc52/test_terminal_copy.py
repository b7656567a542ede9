"""Over SSH, /R on the headless store also sends the text to the
controlling terminal as one OSC 52 sequence, and to nothing else."""

import os
import subprocess
import termios
import time
import unittest

import kovdan_e2e
import processes
import wayland_session
import x11_session
from terminal_session import (CANCEL, OSC52_LIMIT, QUERY, SCREEN_CANCEL, TerminalParser,
                              TerminalTestCase, osc52, screen_wrapped)

# file bytes -> the text the terminal is sent
TEXTS = {
    "empty": (b"", b""),
    "one_byte": (b"x", b"x"),
    "crlf": (b"one\r\ntwo\r\n", b"one\r\ntwo\r\n"),
    "shift_jis": ("テキスト\r\n".encode("cp932"), "テキスト\r\n".encode("cp932")),
    "byte_ff": (b"\xff", b"\xff"),
    "ctrl_z_at_end": (b"abc\x1a", b"abc"),
    "nul_inside": (b"ab\0cd", b"ab"),
    "under_the_limit": (b"u" * (OSC52_LIMIT - 1), b"u" * (OSC52_LIMIT - 1)),
    "at_the_limit": (b"a" * OSC52_LIMIT, b"a" * OSC52_LIMIT),
}
OVER_THE_LIMIT = b"o" * (OSC52_LIMIT + 1)
# The terminal is given up 3 seconds after the write began; the rest is
# room for a slow machine.
TERMINAL_GIVE_UP = 3 + 5


def unread(master, slave):
    """A stalled connection: nothing reads the master, so a long text fills
    the pty."""


def paused(master, slave):
    """A terminal paused with Ctrl-S: no output at all goes through."""
    termios.tcflow(slave, termios.TCOOFF)


class OtherOutput:
    """A stalled connection that another program's output reached before
    kovdan started: these bytes, or as many as the pty takes."""

    def __init__(self, data=None):
        self.data = data

    def __call__(self, master, slave):
        if self.data is not None:
            os.write(slave, self.data)
            return
        pattern = b"".join(b"output line %05d of another program " % n for n in range(2000))
        written = 0
        os.set_blocking(slave, False)
        try:
            # The pty moves what it holds to its other end at its own pace:
            # full is when a single byte has found no room twice.
            refused = 0
            while refused < 2:
                try:
                    written += os.write(slave, pattern[written:written + 1024])
                except BlockingIOError:
                    try:
                        written += os.write(slave, pattern[written:written + 1])
                    except BlockingIOError:
                        refused += 1
                        time.sleep(0.2)
        finally:
            os.set_blocking(slave, True)
        self.data = pattern[:written]


class TerminalCopyTest(TerminalTestCase):

    def setUp(self):
        super().setUp()
        self.env["SSH_TTY"] = "/dev/pts/7"

    def assert_store_holds(self, text):
        self.assertEqual(self.clipboard_block(), text + b"\0")

    def test_terminal_is_sent_exactly_the_text_that_the_store_holds(self):
        for name, (data, text) in TEXTS.items():
            with self.subTest(name):
                source = self.write_file("in.txt", data)
                self.assertEqual(self.on_terminal("/R", source),
                                 (0, b"", kovdan_e2e.nul_warning(source, data), osc52(text)))
                self.assert_store_holds(text)

    def test_primary_goes_to_the_terminals_primary_and_the_store_keeps_both(self):
        self.assertEqual(self.on_terminal("/R", self.write_file("clip.txt", b"clipboard")),
                         (0, b"", b"", osc52(b"clipboard")))
        source = self.write_file("in.txt", b"selected\r\n")
        self.assertEqual(self.on_terminal("--primary", "/R", source),
                         (0, b"", b"", osc52(b"selected\r\n", target=b"p")))
        with open(os.path.join(self.store, "primary"), "rb") as f:
            self.assertEqual(f.read(), b"selected\r\n\0")
        self.assert_store_holds(b"clipboard")
        self.assertEqual(self.kovdan("-p", "/W"), (0, b"selected\r\n", b""))

    def test_text_over_the_limit_is_not_sent_at_all(self):
        source = self.write_file("in.txt", OVER_THE_LIMIT)
        self.assertEqual(self.on_terminal("/R", source), (0, b"", b"", b""))
        self.assert_store_holds(OVER_THE_LIMIT)

    def test_a_terminal_that_takes_nothing_holds_up_no_one(self):
        cases = {"unread": (unread, b"u" * 200000), "paused": (paused, b"paused\n")}
        for name, (terminal, text) in cases.items():
            with self.subTest(name):
                source = self.write_file("in.txt", text)
                started = time.monotonic()
                status, output, errors, _ = self.run_on_terminal(
                    self.command("/R", source), self.env, terminal=terminal,
                    timeout=TERMINAL_GIVE_UP)
                self.assertLess(time.monotonic() - started, TERMINAL_GIVE_UP)
                self.assertEqual((status, output, errors), (0, b"", b""))
                self.assert_store_holds(text)

    def test_a_stalled_terminal_is_left_in_no_sequence(self):
        """What the terminal holds when it resumes: another program's output
        as it was, then either nothing of kovdan's or a part of the sequence
        and its cancel; after it, the next program's output shows."""
        text, largest = b"u" * 200000, b"l" * OSC52_LIMIT
        none = OtherOutput(b"")
        other = OtherOutput(b"\x1b[1mmake:\x1b[m output of another program ")
        # name -> terminal, text, screen, other program's output, sequence cut
        cases = {
            "unread": (unread, text, False, none, True),
            "unread_at_the_limit": (unread, largest, False, none, True),
            "paused": (paused, text, False, none, False),
            "screen_unread": (unread, text, True, none, True),
            "after_other_output": (unread, text, False, other, True),
            "full_of_other_output": (unread, text, False, OtherOutput(), False),
        }
        for name, (terminal, text, screen, other, cut) in cases.items():
            with self.subTest(name):
                env = dict(self.env, STY="1234.pts-7.host") if screen else self.env
                sequence = screen_wrapped(osc52(text)) if screen else osc52(text)
                cancel = SCREEN_CANCEL if screen else CANCEL

                def stall(master, slave):
                    terminal(master, slave)
                    other(master, slave)

                status, output, errors, received = self.run_on_terminal(
                    self.command("/R", self.write_file("in.txt", text)), env, terminal=stall,
                    timeout=TERMINAL_GIVE_UP)
                self.assertEqual((status, output, errors), (0, b"", b""))
                self.assert_store_holds(text)
                self.assertEqual(received[:len(other.data)], other.data)
                sent = received[len(other.data):]
                if cut:
                    self.assertEqual(sent[-len(cancel):], cancel, sent[-30:])
                    taken = sent[:-len(cancel)]
                    self.assertTrue(0 < len(taken) < len(sequence), len(taken))
                    self.assertEqual(taken, sequence[:len(taken)])
                else:
                    self.assertEqual(sent, b"")
                # What screen makes of its cancel, RealScreenTest shows.
                if not screen:
                    parser = TerminalParser().feed(received + b"next program")
                    self.assertEqual(parser.state, "ground")
                    self.assertTrue(parser.text.endswith(b"next program"), parser.text[-30:])
                    self.assertEqual(parser.copied_texts(), [])

    def test_nothing_goes_behind_output_that_a_terminal_counting_its_queue_holds(self):
        """A terminal that says what stands in its queue, as a serial line
        or a BSD pty does: kovdan waits for it to take another program's
        output, and sends nothing if it does not by the deadline, so that a
        sequence cut short can always be withdrawn."""
        text = b"c" * 200000
        other = OtherOutput(b"output of another program " * 300)
        # name -> seconds after which the terminal reads, what it receives
        cases = {
            "taken_after_a_second": (1, other.data + osc52(text)),
            "never_taken": (None, other.data),
        }
        for name, (resume_after, expected) in cases.items():
            with self.subTest(name):
                started = time.monotonic()
                status, output, errors, received = self.run_on_terminal(
                    self.command("/R", self.write_file("in.txt", text)), self.env, terminal=other,
                    resume_after=resume_after, counted_queue=True, timeout=TERMINAL_GIVE_UP)
                self.assertLess(time.monotonic() - started, TERMINAL_GIVE_UP)
                self.assertEqual((status, output, errors), (0, b"", b""))
                self.assert_store_holds(text)
                self.assertEqual(received, expected)

    def test_either_ssh_variable_makes_a_session_remote(self):
        source = self.write_file("in.txt", b"remote")
        sessions = {
            "ssh_tty": {"SSH_TTY": "/dev/pts/7"},
            "ssh_connection": {"SSH_CONNECTION": "10.0.0.2 52000 10.0.0.1 22"},
            "neither": {},
            "both_empty": {"SSH_TTY": "", "SSH_CONNECTION": ""},
        }
        for name, variables in sessions.items():
            with self.subTest(name):
                env = {k: v for k, v in self.env.items() if not k.startswith("SSH_")}
                env.update(variables)
                expected = osc52(b"remote") if any(variables.values()) else b""
                self.assertEqual(self.on_terminal("/R", source, env=env), (0, b"", b"", expected))
                self.assert_store_holds(b"remote")

    def test_nothing_is_sent_without_a_controlling_terminal(self):
        source = self.write_file("in.txt", b"no terminal")
        # The pty is its standard input, but not its controlling terminal.
        self.assertEqual(self.on_terminal("/R", source, controlling=False, stdin=None),
                         (0, b"", b"", b""))
        self.assert_store_holds(b"no terminal")

    def test_only_a_successful_read_sends(self):
        self.put_clipboard(b"before")
        cases = {
            # /W asks the terminal, which does not answer here, and writes
            # the store's text.
            "write": (("/W",), (0, b"before", b"", QUERY)),
            "usage": ((), (0, kovdan_e2e.ENGLISH_USAGE, b"", b"")),
            "missing_file": (("/R", self.path("missing")),
                             (2, b"", kovdan_e2e.cannot_read(self.path("missing"),
                                                            "No such file or directory"), b"")),
        }
        for name, (args, expected) in cases.items():
            with self.subTest(name):
                self.assertEqual(self.on_terminal(*args), expected)
        with self.clipboard_held_open():
            source = self.write_file("in.txt", b"refused")
            status, _, errors, received = self.on_terminal("/R", source)
        self.assertEqual((status, errors, received),
                         (1, kovdan_e2e.cannot_place(), b""))
        self.assert_store_holds(b"before")

    def test_a_pipe_read_to_its_end_is_sent(self):
        reader, writer = os.pipe()
        with os.fdopen(writer, "wb") as pipe:
            pipe.write(b"from a pipe\n")
        with os.fdopen(reader, "rb") as pipe:
            self.assertEqual(self.on_terminal("/R", "/dev/stdin", stdin=pipe),
                             (0, b"", b"", osc52(b"from a pipe\n")))

    def test_inside_screen_the_sequence_goes_in_pass_through_strings(self):
        self.env["STY"] = "1234.pts-7.host"
        for text in (b"", b"x", b"y" * 186, b"z" * 1000):
            with self.subTest(len(text)):
                source = self.write_file("in.txt", text)
                self.assertEqual(self.on_terminal("/R", source),
                                 (0, b"", b"", screen_wrapped(osc52(text))))


class DesktopChosen:
    """With a desktop's clipboard chosen, the desktop has the text and the
    terminal is sent nothing."""

    def assert_only_the_desktop_has_it(self):
        self.env["SSH_TTY"] = "/dev/pts/7"
        source = self.write_file("in.txt", b"on the desktop")
        self.assertEqual(self.on_terminal("/R", source), (0, b"", b"", b""))
        self.assertEqual(self.kovdan("/W"), (0, b"on the desktop", b""))
        self.assertIsNone(self.clipboard_block())


@kovdan_e2e.needs_desktops("x11")
class X11ChosenTest(DesktopChosen, TerminalTestCase, x11_session.X11TestCase):

    def test_x11_clipboard_gets_the_text_and_the_terminal_nothing(self):
        self.assert_only_the_desktop_has_it()
        pasted = self.run_peer("xclip", "-o", "-selection", "clipboard")
        self.assertEqual(pasted.stdout, b"on the desktop")


@kovdan_e2e.needs_desktops("wayland")
class WaylandChosenTest(DesktopChosen, TerminalTestCase, wayland_session.WaylandTestCase):

    def test_wayland_clipboard_gets_the_text_and_the_terminal_nothing(self):
        self.start_compositor()
        self.assert_only_the_desktop_has_it()


class RealScreenTest(TerminalTestCase):
    """kovdan in a window of GNU screen, which runs on the test's pty: the
    pty, as the user's terminal, receives the plain sequence."""

    def setUp(self):
        super().setUp()
        # screen's server leaves its client: as the subreaper, the test
        # reaps it and checks that it ended.
        processes.become_subreaper()
        self.addCleanup(lambda: self.assertEqual(processes.end_leftovers(), []))

    def in_screen(self, command):
        """Runs the shell command in a window of screen on a pty of the
        test's own; returns screen's status and what the pty received."""
        screen_dir = os.path.join(self.dir, "screen")
        os.makedirs(screen_dir, 0o700, exist_ok=True)
        config = self.write_file("screenrc", b"")
        env = dict(self.env, SSH_TTY="/dev/pts/7", TERM="xterm", HOME=self.dir,
                   SCREENDIR=screen_dir, SYSSCREENRC=config)
        status, _, _, received = self.run_on_terminal(
            ["screen", "-q", "-c", config, "-S", "kovdan-test", "sh", "-c", command], env,
            stdin=None, stdout=None, stderr=None)
        return status, received

    def test_screen_passes_the_sequence_on_whole(self):
        for text in (b"through screen\r\n", "テキスト".encode("cp932"), b"s" * 100000):
            with self.subTest(len(text)):
                source = self.write_file("in.txt", text)
                command = f"{kovdan_e2e.KOVDAN} /R {source} >{self.path('out')} 2>&1; echo $? >>{self.path('out')}"
                status, received = self.in_screen(command)
                self.assertEqual(status, 0, received[-500:])
                self.assertEqual(self.read_file("out"), b"0\n")
                self.assertIn(osc52(text), received)
                self.assert_store_holds(text)

    def test_a_sequence_cut_anywhere_leaves_screen_and_its_terminal_in_none(self):
        """Each cut of a sequence of three pass-through strings, then the
        cancel and a mark, printed in one window: every mark shows, and the
        terminal takes no text but the whole one, which screen has complete
        when the cut falls after its BEL."""
        text = b"s" * 500
        sequence = screen_wrapped(osc52(text))
        marks = [b"<cut %d>" % cut for cut in range(len(sequence))]
        self.write_file("cuts", b"".join(sequence[:cut] + SCREEN_CANCEL + marks[cut] + b"\r\n"
                                        for cut in range(len(sequence))))
        status, received = self.in_screen(f"cat {self.path('cuts')}")
        self.assertEqual(status, 0, received[-500:])
        parser = TerminalParser().feed(received)
        self.assertEqual(parser.state, "ground")
        self.assertEqual([mark for mark in marks if mark not in parser.text], [])
        complete = len(sequence) - (sequence.index(b"\x07") + 1)
        self.assertEqual(parser.copied_texts(), [text] * complete)

    def assert_store_holds(self, text):
        self.assertEqual(self.clipboard_block(), text + b"\0")


if __name__ == "__main__":
    unittest.main()
