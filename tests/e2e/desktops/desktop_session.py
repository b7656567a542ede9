"""A real desktop for each test with a native Qt 5 or GTK 3 window on it, and
the cases that the clipboard must pass between kovdan and that window, both
ways, byte for byte."""

import os
import subprocess
import time

import processes
from compositors import HERE, SYSTEM_PYTHON
from sized_texts import MIB
from wayland_session import WaylandTestCase

# The type that kovdan offers first; GTK's wait_for_text would turn CR LF
# into LF, so the windows read the type's raw bytes.
TARGET = "text/plain;charset=utf-8"
# How long a window may take to answer, and the clipboard to show a change.
ANSWER_TIMEOUT = 120
CHANGE_TIMEOUT = 10
FOCUS_TIMEOUT = 20

TOOLKITS = {
    "qt": ("qt_window.py", {"QT_QPA_PLATFORM": "wayland"}),
    # No accessibility bus and no dconf: the window would look for them
    # on a session bus of the host's.
    "gtk": ("gtk_window.py", {"GDK_BACKEND": "wayland", "NO_AT_BRIDGE": "1",
                              "GSETTINGS_BACKEND": "memory"}),
    "gtk-x11": ("gtk_window.py", {"GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1",
                                  "GSETTINGS_BACKEND": "memory"}),
}
SIZES = {"72_B": 72, "5_MiB": 5 * MIB}


def japanese_text(size, label):
    """size bytes of numbered lines of UTF-8 Japanese that end in CR LF; a
    character that the end would cut becomes dots."""
    lines = []
    length = 0
    while length < size:
        line = f"{label} {len(lines):06d} クリップボードの日本語テキスト\r\n".encode()
        lines.append(line)
        length += len(line)
    data = b"".join(lines)[:size]
    end = len(data.decode(errors="ignore").encode())
    return data[:end] + b"." * (size - end)


class NativeWindow:
    """A window of a toolkit's own, commanded as window_commands.py says."""

    def __init__(self, test, toolkit):
        script, variables = TOOLKITS[toolkit]
        self.test = test
        self.log = test.path(f"{toolkit}-window.log")
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(
                [SYSTEM_PYTHON, os.path.join(HERE, script)], cwd=test.dir,
                env=dict(test.env, **variables), stdin=subprocess.PIPE,
                stdout=subprocess.PIPE, stderr=log)
        test.peers.add(self.process.pid)
        test.addCleanup(self.close)
        self.answers = processes.Lines(self.process.stdout)
        self.focused = False
        self.keys = 0
        self.expect("ready")

    def expect(self, *words):
        """The window's next answer, which must begin with one of words."""
        while True:
            line = self.answers.line(ANSWER_TIMEOUT)
            if line is None:
                self.test.fail(f"the window said nothing where {words} was due: "
                               f"{self.log_tail()}")
            if self._note(line):
                continue
            if line.split()[0] not in words:
                self.test.fail(f"the window said {line!r} where {words} was due")
            return line

    def wait_for(self, condition, timeout):
        """Whether condition() holds within timeout seconds, as the window
        reports its focus and its keys."""
        deadline = time.monotonic() + timeout
        while not condition():
            line = self.answers.line(max(0, deadline - time.monotonic()))
            if line is None:
                return False
            if not self._note(line):
                self.test.fail(f"the window said {line!r} unasked")
        return True

    def _note(self, line):
        """Takes in a report that the window gives unasked; False for an
        answer."""
        if line in ("focused", "unfocused"):
            self.focused = line == "focused"
        elif line == "key":
            self.keys += 1
        else:
            return False
        return True

    def send(self, *words):
        self.process.stdin.write(" ".join(words).encode() + b"\n")
        self.process.stdin.flush()

    def copy(self, data, primary=False):
        """Copies to the clipboard, or to the primary selection."""
        self.send("copy-primary" if primary else "copy",
                  self.test.write_file("window-copies", data))
        self.expect("copied")

    def paste(self, primary=False):
        """What the window pastes from the clipboard, or from the primary
        selection, as bytes; None when it offers no text."""
        pasted = self.test.path("window-pasted")
        self.send("paste-primary" if primary else "paste", TARGET, pasted)
        if self.expect("pasted", "nothing") == "nothing":
            return None
        with open(pasted, "rb") as f:
            return f.read()

    def close(self):
        self.process.stdin.close()
        if not processes.wait_for_exit(self.process.pid):
            self.process.kill()
        self.process.wait()
        self.process.stdout.close()

    def log_tail(self):
        with open(self.log, "rb") as f:
            return f.read()[-2000:].decode(errors="replace")


def until_changed(read, before):
    """What read() gives once it gives something else than before, or after
    CHANGE_TIMEOUT seconds: the compositor hands a change to one program
    after another, and neither side can ask it whether the others have it."""
    deadline = time.monotonic() + CHANGE_TIMEOUT
    while True:
        now = read()
        if now != before or time.monotonic() > deadline:
            return now
        time.sleep(0.05)


class DesktopWindowTestCase(WaylandTestCase):
    """A desktop's compositor and a window of TOOLKIT on it that has the
    keyboard focus, as a clipboard needs. A suite gives start_desktop(),
    which starts the compositor, and where its seat needs them
    give_focus(window) and press_a_key()."""

    def setUp(self):
        super().setUp()
        self.desktop = self.start_desktop()
        self.window = NativeWindow(self, self.TOOLKIT)
        self.give_focus(self.window)
        if not self.window.wait_for(lambda: self.window.focused, FOCUS_TIMEOUT):
            self.fail(f"the window never got the keyboard focus: {self.window.log_tail()}")

    def give_focus(self, window):
        """The desktop's seat has a keyboard of its own."""

    def window_copies(self, data):
        """The window copies data as a user does, after a key press: sway
        refuses a copy whose input event is older than the clipboard's text."""
        self.press_a_key()
        self.window.copy(data)

    def press_a_key(self):
        """KWin and mutter take a copy without a new key press."""


class NativeWindowCases:
    """Texts copied in the window and written by /W, and texts placed by /R
    and pasted in the window, byte for byte: CR LF and UTF-8 Japanese.
    COPIED and PLACED name the sizes of each direction."""

    COPIED = SIZES
    PLACED = SIZES

    def kovdan_writes(self):
        """(status, the text written, standard error) of /W into a file."""
        status, _, errors = self.kovdan("/W", "out")
        return status, self.read_file("out") if status == 0 else b"", errors

    def test_window_copies_and_kovdan_writes_every_byte(self):
        for name, size in self.COPIED.items():
            with self.subTest(name):
                data = japanese_text(size, "copied")
                before = self.kovdan_writes()
                self.window_copies(data)
                status, written, errors = until_changed(self.kovdan_writes, before)
                self.assertEqual((status, errors), (0, b""))
                self.assertSameBytes(written, data)

    def test_kovdan_places_and_window_pastes_every_byte(self):
        for name, size in self.PLACED.items():
            with self.subTest(name):
                data = japanese_text(size, "placed")
                before = self.window.paste()
                self.assertEqual(self.kovdan("/R", self.write_file("placed", data)),
                                 (0, b"", b""))
                pasted = until_changed(self.window.paste, before)
                self.assertIsNotNone(pasted, "the window found no text")
                self.assertSameBytes(pasted, data)

    def test_window_that_pasted_copies_anew_and_the_owner_ends(self):
        placed = japanese_text(SIZES["72_B"], "placed")
        self.assertEqual(self.kovdan("/R", self.write_file("placed", placed)), (0, b"", b""))
        owner = self.only_owner()
        self.assertEqual(until_changed(self.window.paste, None), placed)
        copied = japanese_text(SIZES["72_B"], "copied")
        self.window_copies(copied)
        self.assertEqual(until_changed(self.kovdan_writes, (0, placed, b"")), (0, copied, b""))
        self.assertTrue(processes.wait_for_exit(owner), "the owner kept running")
