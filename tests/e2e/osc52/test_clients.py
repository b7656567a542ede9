"""Real terminals given kovdan's OSC 52 copy: xterm places it on its
display's CLIPBOARD, tmux with set-clipboard on takes it into its buffer.
kovdan runs on the client's own pty in each, with SSH_TTY set as in an SSH
session; the clients' processes are reaped and checked by pid."""

import os
import shlex
import signal
import subprocess
import time
import unittest

import kovdan_e2e
import processes
import x11_session
from terminal_session import CANCEL, OSC52_LIMIT, osc52

TIMEOUT = 30

# file bytes -> the text the terminal places
TEXTS = {
    "one_byte": (b"x", b"x"),
    "crlf": (b"one\r\ntwo\r\n", b"one\r\ntwo\r\n"),
    "utf8": ("クリップボード ✓\n".encode(), "クリップボード ✓\n".encode()),
    "shift_jis": ("テキスト\r\n".encode("cp932"), "テキスト\r\n".encode("cp932")),
    "byte_ff": (b"\xff", b"\xff"),
    "ctrl_z_at_end": (b"abc\x1a", b"abc"),
    "nul_inside": (b"ab\0cd", b"ab"),
    "at_the_limit": (b"L" * (OSC52_LIMIT - 1) + b"\n", b"L" * (OSC52_LIMIT - 1) + b"\n"),
}


def is_utf8(text):
    try:
        text.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def until(check, timeout=TIMEOUT):
    """Polls check until it gives something true; returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.1)


class ClientTestCase(kovdan_e2e.KovdanTestCase):

    def remote_copy(self, data, first="", then=""):
        """A shell command that runs kovdan /R on data as over SSH, leaves
        its status in a file, and stays, as a shell would; the commands
        first and then run before and after it."""
        source = self.write_file("in.txt", data)
        self.status_file = self.path("status")
        if os.path.exists(self.status_file):
            os.unlink(self.status_file)
        return (f"{first}env -u DISPLAY SSH_TTY=/dev/pts/7 {shlex.quote(kovdan_e2e.KOVDAN)} /R "
                f"{shlex.quote(source)}; echo $? >{shlex.quote(self.status_file)}; {then}"
                "exec sleep 600")

    def copied_status(self):
        done = until(lambda: os.path.exists(self.status_file) and self.read_file("status"))
        return done


class XtermTest(ClientTestCase, x11_session.X11TestCase):
    """xterm in a UTF-8 locale places UTF-8 text; in an 8-bit locale it
    places every byte as it came, as STRING."""

    def xterm_copy(self, data, utf8):
        locale = "LC_ALL=C.UTF-8" if utf8 else "LC_ALL=C"
        log = open(self.path("xterm.log"), "ab")
        self.addCleanup(log.close)
        xterm = self.start_peer(
            "env", locale, "xterm", "-u8" if utf8 else "+u8", "-xrm", "XTerm*allowWindowOps: true",
            "-xrm", "XTerm*disallowedWindowOps:", "-e", "sh", "-c", self.remote_copy(data),
            stderr=log)
        self.assertEqual(self.copied_status(), b"0\n")
        return xterm

    def pasted(self, target, expected):
        def paste():
            got = self.run_peer("xclip", "-o", "-selection", "clipboard", "-t", target).stdout
            return got if got == expected else None
        return until(paste)

    def test_xterm_places_the_text_byte_for_byte(self):
        for name, (data, text) in TEXTS.items():
            for utf8 in (True, False):
                if utf8 and not is_utf8(text):
                    continue
                with self.subTest(name, utf8=utf8):
                    xterm = self.xterm_copy(data, utf8)
                    target = "UTF8_STRING" if utf8 else "STRING"
                    self.assertEqual(self.pasted(target, text), text)
                    os.kill(xterm.pid, 9)
                    xterm.wait()


class TmuxTestCase(ClientTestCase):
    """A tmux server of the test's own, on a socket in the test's folder."""

    def setUp(self):
        super().setUp()
        processes.become_subreaper()
        self.socket = self.path("tmux.sock")
        self.env["TMUX_TMPDIR"] = self.dir
        self.tmux("-f", self.write_file("tmux.conf", b""), "new-session", "-d", "-x", "80",
                  "-y", "24", "sleep 600")
        self.server = int(self.tmux("display-message", "-p", "#{pid}").strip())
        self.addCleanup(self.end_server)
        self.tmux("set-option", "-s", "set-clipboard", "on")

    def tmux(self, *args):
        result = subprocess.run(["tmux", "-S", self.socket, *args], env=self.env,
                                input=b"", capture_output=True,
                                start_new_session=True, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def end_server(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], env=self.env,
                       input=b"", capture_output=True, start_new_session=True,
                       timeout=TIMEOUT)
        self.assertTrue(processes.wait_for_exit(self.server), "tmux server still running")
        self.assertEqual(processes.end_leftovers(), [])

    def buffers(self):
        """The texts of tmux's paste buffers, newest first."""
        names = self.tmux("list-buffers", "-F", "#{buffer_name}").split()
        return [self.tmux("show-buffer", "-b", name) for name in names]

    def new_pane(self, command):
        """A window running command; returns the id of its pane."""
        return self.tmux("new-window", "-d", "-P", "-F", "#{pane_id}", command).strip()

    def pane_lines(self, pane):
        return self.tmux("capture-pane", "-p", "-J", "-S", "-", "-t", pane).splitlines()


class TmuxTest(TmuxTestCase):

    def test_tmux_takes_no_text_from_a_sequence_cut_anywhere(self):
        """Each cut of a sequence, then the cancel and a mark: tmux shows
        every mark and makes no buffer, though it acts on a sequence that
        CAN ends."""
        self.tmux("set-option", "-g", "history-limit", "5000")
        sequence = osc52(b"t" * 300)
        marks = [b"<cut %d>" % cut for cut in range(len(sequence))]
        cuts = self.write_file("cuts", b"".join(sequence[:cut] + CANCEL + marks[cut] + b"\r\n"
                                                for cut in range(len(sequence))))
        status = self.path("status")
        pane = self.new_pane(f"cat {shlex.quote(cuts)}; echo $? >{shlex.quote(status)}; "
                             "exec sleep 600")
        self.assertEqual(until(lambda: os.path.exists(status) and self.read_file("status")),
                         b"0\n")
        self.assertEqual(until(lambda: marks[-1] in self.pane_lines(pane)), True)
        self.assertEqual([mark for mark in marks if mark not in self.pane_lines(pane)], [])
        self.assertEqual(self.buffers(), [])

    def test_a_tmux_that_stops_reading_shows_what_follows_a_cut_sequence(self):
        """tmux stopped while kovdan sends a text it cannot take whole: once
        it goes on, the next command's output shows, and the cut text is in
        no buffer."""
        go = shlex.quote(self.path("go"))
        pane = self.new_pane(self.remote_copy(
            b"w" * 200000, first=f"while [ ! -e {go} ]; do sleep 0.1; done; ",
            then="echo next command; "))
        os.kill(self.server, signal.SIGSTOP)
        try:
            self.write_file("go", b"")
            self.assertEqual(self.copied_status(), b"0\n")
        finally:
            os.kill(self.server, signal.SIGCONT)
        self.assertEqual(until(lambda: b"next command" in self.pane_lines(pane), timeout=10), True)
        self.assertEqual(self.buffers(), [])

    def test_tmux_takes_the_text_into_its_buffer(self):
        for name, (data, text) in TEXTS.items():
            with self.subTest(name):
                self.tmux("new-window", "-d", self.remote_copy(data))
                self.assertEqual(self.copied_status(), b"0\n")
                buffer = until(lambda: self.tmux("show-buffer") == text and text)
                self.assertEqual(buffer, text)


if __name__ == "__main__":
    unittest.main()
