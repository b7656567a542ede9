"""Real editors and tmux driven as a person drives them: keys typed into a
tmux pane, the screen read back, with the README's recipes as their
configuration.

Everything a client reads or writes lives in the test's folder: HOME, the
XDG folders, TMPDIR and tmux's socket. The test process is a child
subreaper, so the tmux server and the background owners that kovdan leaves
become its children, and none of them may be left running at the end.
"""

import os
import shutil
import subprocess
import time

import kovdan_e2e
import processes
import x11_session

TIMEOUT = 30
# By full path, so that a test may give its clients a PATH without them.
TMUX = shutil.which("tmux")

# A file yanked whole, so the yank's bytes are the file's.
FILE_TEXT = "one\ntwo words ✓\n\tthree\n".encode()
# Pasted characterwise into an empty buffer: no newline of its own at the end.
PASTED_TEXT = "alpha\nbeta γ\n\tgamma".encode()


class TerminalMixin:
    """A tmux server of the test's own, as the terminal the editors run in."""

    def setUp(self):
        super().setUp()
        processes.become_subreaper()
        self.home = self.path("home")
        bin_dir = self.path("bin")
        os.makedirs(os.path.join(self.home, ".config"))
        os.makedirs(self.path("tmp"))
        os.makedirs(bin_dir)
        os.symlink(os.path.abspath(kovdan_e2e.KOVDAN), os.path.join(bin_dir, "kovdan"))
        home = self.home
        self.env.update({
            "PATH": bin_dir + ":/usr/bin:/bin",
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "TMPDIR": self.path("tmp"),
            "SHELL": "/bin/sh",
            "LC_ALL": "C.UTF-8",
        })
        self.bin_dir = bin_dir
        self.socket = self.path("tmux.socket")
        self.servers = [self.socket]

    def write_home_file(self, name, text):
        """A configuration file of the clients, under the test's HOME."""
        path = os.path.join(self.home, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def end_with_test(self, socket):
        """A tmux server that a command in the terminal starts, to be ended
        with the test's own."""
        self.servers.insert(0, socket)

    def start_terminal(self, command, config=""):
        """Starts tmux with its configuration text running command (a
        shell command line) in its one pane, in the test's folder."""
        config_file = self.write_file("tmux.conf", config.encode())
        self.addCleanup(self._end_terminal)
        self.tmux("-f", config_file, "new-session", "-d", "-x", "120", "-y", "40", command)

    def tmux(self, *args, socket=None):
        """Runs a tmux command against the test's server, or the one at
        socket; returns its output."""
        result = subprocess.run([TMUX, "-S", socket or self.socket, *args], cwd=self.dir,
                                env=self.env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        return result.stdout.decode()

    def type_keys(self, *keys):
        """Presses keys: tmux key names such as Escape, C-b and Space. They
        reach the program in the pane as a terminal hands them on."""
        self.tmux("send-keys", *keys)

    def type_text(self, text):
        """Types the text as it stands, one key per character."""
        self.tmux("send-keys", "-l", text)

    def screen(self):
        return self.tmux("capture-pane", "-p")

    def wait_for(self, condition, what):
        deadline = time.monotonic() + TIMEOUT
        while not condition():
            if time.monotonic() > deadline:
                self.fail(f"{what} did not happen; the screen shows:\n{self.screen()}")
            time.sleep(0.05)

    def wait_for_screen(self, text):
        self.wait_for(lambda: text in self.screen(), f"{text!r} on the screen")

    def wait_for_file(self, name):
        """Waits until the file exists and returns its bytes."""
        path = self.path(name)
        self.wait_for(lambda: os.path.exists(path), f"{name} written")
        return self.read_file(name)

    def clipboard_text(self):
        """kovdan /W as a user runs it once a copy is done: (status,
        standard output, standard error)."""
        return self.kovdan("/W")

    def wait_for_clipboard(self, text):
        """Waits until a copy made in the background holds text. The store is
        watched without opening it, since an open of kovdan's own would make
        the copy's open fail."""
        if "DISPLAY" in self.env:
            self.wait_for(lambda: self.clipboard_text() == (0, text, b""), "the copy")
        else:
            self.wait_for(lambda: self.clipboard_block() == text + b"\0", "the copy")

    def _end_terminal(self):
        for socket in self.servers:
            subprocess.run([TMUX, "-S", socket, "kill-server"], env=self.env,
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=TIMEOUT)
        if "DISPLAY" not in self.env:
            # With a display, its own cleanup waits for what is left once
            # the display has ended.
            self.assertEqual(processes.end_leftovers(), [], "processes left running")


class ViRecipe:
    """What Vim and Neovim share: the README's recipe as their configuration,
    Ex commands, their buffer read back, and the tests of a copy and a paste.
    Each editor names its program, its configuration file, the recipe's
    language in the README, the keys of a copy and of a paste, and what it
    shows when a paste fails."""

    def start_editor(self, *args):
        self.write_home_file(self.CONFIG, kovdan_e2e.readme_recipe(self.RECIPE))
        self.start_terminal(" ".join([shutil.which(self.PROGRAM), *args]))
        self.wait_for_screen("~")

    def ex(self, command):
        """An Ex command typed in normal mode."""
        self.type_keys("Escape")
        self.type_text(":" + command)
        self.type_keys("Enter")

    def wait_until_handled(self):
        """Waits until the editor has handled every key typed so far."""
        self.handled = getattr(self, "handled", 0) + 1
        marker = f"handled-{self.handled}"
        self.ex(f"call writefile([], '{marker}')")
        self.wait_for_file(marker)

    def buffer_bytes(self):
        """The buffer's lines joined by newlines, once the editor has
        handled every key typed so far."""
        self.ex("call writefile(getline(1, '$'), 'buffer.part', 'b')"
                " | call rename('buffer.part', 'buffer')")
        return self.wait_for_file("buffer")

    def test_yank_reaches_kovdan(self):
        self.write_file("notes.txt", FILE_TEXT)
        self.start_editor("notes.txt")
        self.type_text("ggVG" + self.COPY)
        self.wait_until_handled()
        self.assertEqual(self.clipboard_text(), (0, FILE_TEXT, b""))
        self.assertNotIn(self.FAILURE_SHOWN, self.screen())

    def test_paste_gives_kovdan_text(self):
        self.put_clipboard(PASTED_TEXT)
        self.start_editor()
        self.type_text(self.PASTE)
        self.assertEqual(self.buffer_bytes(), PASTED_TEXT)

    def test_paste_of_no_text_shows_the_failure(self):
        self.start_editor()
        self.type_text(self.PASTE)
        self.wait_for_screen(self.NO_TEXT_SHOWN)
        self.assertEqual(self.buffer_bytes(), b"")


class StoreEditorTestCase(TerminalMixin, kovdan_e2e.KovdanTestCase):
    """The clipboard is the headless store of the test's own."""


@kovdan_e2e.needs_desktops("x11")
class X11EditorTestCase(TerminalMixin, x11_session.X11TestCase):
    """The clipboard is the CLIPBOARD of an Xvfb of the test's own."""
