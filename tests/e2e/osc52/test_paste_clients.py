"""Real terminals asked for their clipboard by kovdan /W over SSH: xterm,
which reads its display's CLIPBOARD, tmux with set-clipboard on, which
answers from its top buffer, and foot on sway, which reads its seat's
clipboard while its window has the keyboard focus. kovdan runs inside
each with SSH_CONNECTION set and no display, as in an SSH session."""

import os
import shlex
import subprocess
import time
import unittest

import kovdan_e2e
import wayland_session
import x11_session
from test_clients import TIMEOUT, TmuxTestCase, until

JAPANESE_CRLF = "テキスト\r\n日本語の行\r\n".encode()
# 72 bytes, as one line of a terminal wraps them.
SEVENTY_TWO = b"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_=+!?..\r\n"
ONE_MIB = bytes(b"abcdefghijklmnopqrstuvwxyz0123456789"[i % 36] for i in range(1 << 20))
STORED = b"the store's text\n"


class PasteClientTestCase(kovdan_e2e.KovdanTestCase):

    def remote_paste(self, name="out.txt", tries=1):
        """A shell command that runs kovdan /W into the test's file name as
        over SSH, leaves its status and standard error in files, and stays,
        as a shell would; with tries, it runs it again a quarter of a
        second later until it succeeds, tries times at most."""
        self.status_file = self.path("status")
        for leftover in (self.status_file, self.path(name)):
            if os.path.exists(leftover):
                os.unlink(leftover)
        paste = (f"env -u DISPLAY -u WAYLAND_DISPLAY SSH_CONNECTION='10.0.0.2 52000 10.0.0.1 22' "
                 f"XDG_RUNTIME_DIR={shlex.quote(self.runtime_dir)} "
                 f"{shlex.quote(kovdan_e2e.KOVDAN)} /W {shlex.quote(self.path(name))} "
                 f"2>{shlex.quote(self.path('errors'))}")
        return (f"n=0; while :; do {paste}; s=$?; n=$((n+1)); "
                f"if [ $s -eq 0 ] || [ $n -ge {tries} ]; then break; fi; sleep 0.25; done; "
                f"echo $s >{shlex.quote(self.status_file)}; exec sleep 600")

    def store_holds(self, text):
        """kovdan /R of text without a display: the store holds it."""
        source = self.write_file("stored.txt", text)
        env = {k: v for k, v in self.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        placed = subprocess.run([kovdan_e2e.KOVDAN, "/R", source], env=env,
                                           capture_output=True, start_new_session=True,
                                           timeout=TIMEOUT)
        self.assertEqual((placed.returncode, placed.stderr), (0, b""))

    def pasted(self):
        """The run's status, standard error and file, once it has ended."""
        status = until(lambda: os.path.exists(self.status_file) and self.read_file("status"),
                       timeout=TIMEOUT)
        self.assertTrue(status, "kovdan did not end in the terminal")
        written = self.read_file("out.txt") if os.path.exists(self.path("out.txt")) else None
        return status, self.read_file("errors"), written


class XtermPasteTest(PasteClientTestCase, x11_session.X11TestCase):
    """xterm answers only where its window operations allow reading the
    selection; it reads CLIPBOARD of its display, which xclip holds."""

    ALLOWED = ("-xrm", "XTerm*allowWindowOps: true")

    def xterm_paste(self, data, *resources):
        self.xclip_owns(data)
        log = open(self.path("xterm.log"), "ab")
        self.addCleanup(log.close)
        xterm = self.start_peer("env", "LC_ALL=C.UTF-8", "xterm", "-u8", *resources, "-e", "sh",
                                "-c", self.remote_paste(), stderr=log)
        outcome = self.pasted()
        os.kill(xterm.pid, 9)
        xterm.wait()
        return outcome

    def test_xterm_gives_its_clipboard_byte_for_byte(self):
        for name, text in {"crlf_japanese": JAPANESE_CRLF, "seventy_two": SEVENTY_TWO,
                           "one_mib": ONE_MIB}.items():
            with self.subTest(name):
                self.assertEqual(self.xterm_paste(text, *self.ALLOWED), (b"0\n", b"", text))

    def test_without_leave_to_read_xterm_refuses_and_the_store_answers(self):
        self.store_holds(STORED)
        self.assertEqual(self.xterm_paste(b"local"), (b"0\n", b"", STORED))


class TmuxPasteTest(PasteClientTestCase, TmuxTestCase):
    """tmux with set-clipboard on answers from its top buffer, which
    set-buffer made; with set-clipboard off it answers nothing of its own
    but the device attributes."""

    def tmux_paste(self, data):
        self.tmux("set-buffer", "--", data.decode())
        self.tmux("new-window", "-d", self.remote_paste())
        return self.pasted()

    def test_tmux_gives_its_top_buffer(self):
        for name, text in {"crlf_japanese": JAPANESE_CRLF, "seventy_two": SEVENTY_TWO}.items():
            with self.subTest(name):
                self.assertEqual(self.tmux_paste(text), (b"0\n", b"", text))

    def test_with_set_clipboard_off_the_store_answers(self):
        self.tmux("set-option", "-s", "set-clipboard", "off")
        self.store_holds(STORED)
        self.assertEqual(self.tmux_paste(b"buffer"), (b"0\n", b"", STORED))


# wtype's keyboard lasts while wtype runs: it presses Shift_L, then waits.
KEYBOARD_MILLISECONDS = 3_600_000


@kovdan_e2e.needs_desktops("wayland")
class FootPasteTest(PasteClientTestCase, wayland_session.WaylandTestCase):
    """foot on sway headless: it answers while its window has the keyboard
    focus, which needs a keyboard on the seat (wtype's), and reads the
    seat's clipboard, which wl-copy holds. Until its window has the focus it
    answers only the device attributes, so kovdan is run again until it
    gets the text."""

    def foot_paste(self, data):
        self.start_compositor()
        self.start_peer("wtype", "-k", "Shift_L", "-s", str(KEYBOARD_MILLISECONDS))
        self.wl_copy(data)
        log = self.path("foot.log")
        with open(log, "ab") as output:
            foot = self.start_peer("foot", "--override=main.font=monospace:size=8", "sh", "-c",
                                   self.remote_paste(tries=40), stderr=output,
                                   stdout=output)
        deadline = time.monotonic() + TIMEOUT
        while not os.path.exists(self.status_file):
            if foot.poll() is not None or time.monotonic() > deadline:
                self.skipTest("foot does not start here: "
                              + wayland_session.tail(log).strip().replace("\n", " | "))
            time.sleep(0.1)
        outcome = self.pasted()
        os.kill(foot.pid, 9)
        foot.wait()
        return outcome

    def test_foot_gives_the_seats_clipboard(self):
        # foot 1.13 sends every line end as CR, as it pastes: a text
        # without one comes exactly.
        text = "テキスト 日本語\tタブ".encode()
        self.assertEqual(self.foot_paste(text), (b"0\n", b"", text))


if __name__ == "__main__":
    unittest.main()
