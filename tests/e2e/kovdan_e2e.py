"""What the end-to-end tests share: the built program, run as a user runs
it, against a headless clipboard store of the test's own."""

import contextlib
import fcntl
import os
import shutil
import subprocess
import tempfile
import unittest

KOVDAN = os.environ.get("KOVDAN", "")

USAGE = (
    "\n"
    "- Kovdan -  v06d  by Nid\n"
    "   >kovdan.exe /opt file_name\n"
    "    /W   : クリップボードの内容をテキストファイルに書き出す\n"
    "    /R   : テキストファイルの内容をクリップボードに読む\n"
).encode()
CLIPBOARD_ERROR = "クリップボードが開けられません\n".encode()
BAD_OPTION = "オプションが間違っています\n".encode()
CANNOT_WRITE = "file_name ファイルに書けません\n".encode()
FILE_NOT_FOUND = "file_name がテキストファイルとして読めません\n".encode()
CANNOT_LOAD = "ファイルがメモリに読めれません\n".encode()

# file bytes -> the text the clipboard holds
ROUND_TRIPS = {
    "crlf": (b"one\r\ntwo\r\n", b"one\r\ntwo\r\n"),
    "bare_lf": (b"one\ntwo", b"one\ntwo"),
    "bare_cr": (b"one\rtwo\r", b"one\rtwo\r"),
    "shift_jis": ("テキスト\r\n".encode("cp932"), "テキスト\r\n".encode("cp932")),
    "utf8": ("クリップボード ✓\n".encode(), "クリップボード ✓\n".encode()),
    "tabs": (b"a\tb\t\tc", b"a\tb\t\tc"),
    "ctrl_z_inside": (b"a\x1ab", b"a\x1ab"),
    "ctrl_z_at_end": (b"abc\x1a", b"abc"),
    "two_ctrl_z_at_end": (b"abc\x1a\x1a", b"abc\x1a"),
    "single_ctrl_z": (b"\x1a", b""),
    "nul_inside": (b"ab\0cd\x1a", b"ab"),
    "nul_first": (b"\0abc", b""),
    "utf8_bom": (b"\xef\xbb\xbfhello", b"\xef\xbb\xbfhello"),
    "utf16": ("hi".encode("utf-16"), b"\xff\xfeh"),
    "empty": (b"", b""),
}


class KovdanTestCase(unittest.TestCase):
    """Each test gets a folder of its own and an empty clipboard store."""

    def setUp(self):
        if not KOVDAN:
            self.fail("KOVDAN names no built program")
        self.dir = tempfile.mkdtemp(prefix="kovdan-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.runtime_dir = os.path.join(self.dir, "run")
        os.mkdir(self.runtime_dir, 0o700)
        self.store = os.path.join(self.runtime_dir, "kovdan")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "LC_ALL": "C",
        }

    def path(self, name):
        return os.path.join(self.dir, name)

    def write_file(self, name, data, mode=0o644):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)
        return path

    def read_file(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def kovdan(self, *args, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=60):
        """Runs the program; returns (exit status, standard output bytes)."""
        result = subprocess.run(
            [KOVDAN, *args],
            cwd=self.dir,
            env=self.env,
            stdin=stdin,
            stdout=stdout,
            stderr=subprocess.PIPE,
            timeout=timeout,
        )
        self.assertEqual(result.stderr, b"", "kovdan never writes to standard error")
        return result.returncode, result.stdout

    def clipboard_block(self):
        """The store's CF_TEXT block: the text and its NUL, or None."""
        try:
            with open(os.path.join(self.store, "text"), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def put_clipboard(self, text):
        """Places a text the way a user would: kovdan /R of a file."""
        source = self.write_file(".clipboard-source", text)
        self.assertEqual(self.kovdan("/R", source), (0, b""))
        os.unlink(source)

    @contextlib.contextmanager
    def clipboard_held_open(self):
        """Another process holds the clipboard open, by the store's lock."""
        os.makedirs(self.store, mode=0o700, exist_ok=True)
        with open(os.path.join(self.store, "lock"), "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            yield
