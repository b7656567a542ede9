"""Runs kovdan.exe and the tests' helper programs on the run's wine desktop.

Paths and programs come from the environment that CTest gives each test
(see CMakeLists.txt). Every Windows program goes through run-under-wine, so
all of them share the run's prefix, code page 932 and the absence of an X
display. Standard output is always a Linux pipe or file, never a terminal,
whose console layer would convert the bytes.
"""

import contextlib
import os
import shutil
import subprocess
import tempfile
import time
from dataclasses import dataclass

import kovdan_e2e

RUN = os.environ["KOVDAN_WINE_RUN"]
PREFIX = os.environ["KOVDAN_WINE_PREFIX"]
HELPERS = os.environ["KOVDAN_WINE_HELPERS"]
KOVDAN = os.environ["KOVDAN"]

TIMEOUT = 60


def wine_command(program, *arguments, prefix=PREFIX):
    return [RUN, prefix, program, *arguments]


def helper(name):
    return os.path.join(HELPERS, name + ".exe")


def windows_path(path):
    """The name of a Linux path on wine's Z: drive, which maps to /."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


@dataclass
class Run:
    stdout: bytes
    stderr: bytes
    status: int


def run(command, cwd=None):
    done = subprocess.run(command, cwd=cwd, input=b"", capture_output=True, timeout=TIMEOUT,
                          check=False)
    return Run(done.stdout, done.stderr, done.returncode)


def kovdan_raw(command_line, cwd=None):
    """kovdan.exe started by the launcher with exactly these command-line bytes."""
    with tempfile.TemporaryDirectory() as scratch:
        line_file = os.path.join(scratch, "command-line")
        with open(line_file, "wb") as out:
            out.write(command_line)
        done = run(wine_command(helper("launch"), windows_path(KOVDAN), windows_path(line_file)),
                   cwd=cwd)
    if done.status == 125:
        raise RuntimeError("launch failed: " + done.stderr.decode(errors="replace"))
    return done


def _checked_helper(name, *arguments, prefix=PREFIX):
    done = run(wine_command(helper(name), *arguments, prefix=prefix))
    if done.status != 0:
        raise RuntimeError(f"{name} exited {done.status}: "
                           + done.stderr.decode(errors="replace"))


def set_clipboard(data, block_size=None, prefix=PREFIX):
    """Puts one CF_TEXT block on the clipboard: data, cut or padded with NUL
    bytes to block_size (by default data and one NUL)."""
    if block_size is None:
        block_size = len(data) + 1
    with tempfile.TemporaryDirectory() as scratch:
        data_file = os.path.join(scratch, "data")
        with open(data_file, "wb") as out:
            out.write(data)
        _checked_helper("set-clipboard", windows_path(data_file), str(block_size), prefix=prefix)


def empty_clipboard():
    _checked_helper("set-clipboard", "--empty")


def clipboard_block():
    """The clipboard's whole CF_TEXT block, terminator included; None when
    the clipboard holds no CF_TEXT."""
    with tempfile.TemporaryDirectory() as scratch:
        out_file = os.path.join(scratch, "block")
        done = run(wine_command(helper("get-clipboard"), windows_path(out_file)))
        if done.status == 3:
            return None
        if done.status != 0:
            raise RuntimeError("get-clipboard failed: " + done.stderr.decode(errors="replace"))
        with open(out_file, "rb") as block:
            return block.read()


@contextlib.contextmanager
def holding(name, *arguments):
    """Runs a holder helper until the block ends, or until the block has
    waited for it, which it is given; it signals readiness by creating the
    file that its last argument names."""
    with tempfile.TemporaryDirectory() as scratch:
        ready = os.path.join(scratch, "ready")
        holder = subprocess.Popen(wine_command(helper(name), *arguments, windows_path(ready)),
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        holder.stdin.close()
        try:
            deadline = time.monotonic() + TIMEOUT
            while not os.path.exists(ready):
                if holder.poll() is not None:
                    raise RuntimeError(f"{name} exited {holder.returncode}: "
                                       + holder.stderr.read().decode(errors="replace"))
                if time.monotonic() > deadline:
                    raise RuntimeError(f"{name} did not become ready")
                time.sleep(0.01)
            yield holder
        finally:
            holder.kill()
            holder.wait(TIMEOUT)
            holder.stdout.close()
            holder.stderr.close()


@contextlib.contextmanager
def private_desktop(folder):
    """A prefix in folder with a wine server and desktop of its own, started
    from the calling process, so that they see its mounts: the run's own
    server, started elsewhere, opens files where those are hidden."""
    prefix = os.path.join(folder, "prefix")
    ready = os.path.join(folder, "desktop-ready")
    keeper = subprocess.Popen(wine_command(helper("keep-desktop"), windows_path(ready),
                                           prefix=prefix),
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        deadline = time.monotonic() + 2 * TIMEOUT
        while not os.path.exists(ready):
            if keeper.poll() is not None:
                raise RuntimeError(f"keep-desktop exited {keeper.returncode}")
            if time.monotonic() > deadline:
                raise RuntimeError("keep-desktop did not become ready")
            time.sleep(0.05)
        yield prefix
    finally:
        keeper.kill()
        keeper.wait(TIMEOUT)
        subprocess.run([RUN, prefix, "--finish"], timeout=TIMEOUT, check=False)
        shutil.rmtree(prefix, ignore_errors=True)


def holding_clipboard():
    return holding("hold-clipboard")


def holding_file(path, access, share_mode):
    return holding("hold-file", windows_path(path), access, str(share_mode))


def windows_text(text):
    """UTF-8 lines as the Windows build prints them: code page 932 bytes
    with CR LF line ends."""
    return text.decode("utf-8").replace("\n", "\r\n").encode("cp932")


# Only the POSIX build calls itself kovdan; Windows keeps its executable's name.
USAGE = windows_text(kovdan_e2e.WINDOWS_USAGE.replace(b">kovdan ", b">kovdan.exe "))
CLIPBOARD_ERROR = windows_text("クリップボードが開けられません\n".encode())
BAD_OPTION = windows_text("オプションが間違っています\n".encode())
CANNOT_WRITE = windows_text("file_name ファイルに書けません\n".encode())
FILE_NOT_FOUND = windows_text(
    "file_name がテキストファイルとして読めません\n".encode())
CANNOT_LOAD = windows_text("ファイルがメモリに読めれません\n".encode())


class WineTestCase(kovdan_e2e.KovdanTestCase):
    """The end-to-end case of the POSIX build, its folder and file helpers
    kept, with kovdan.exe and the clipboard of the wine desktop."""

    def setUp(self):
        super().setUp()
        # wine and its wrapper take what they need from the test run's own.
        self.env = dict(os.environ)
        self.prefix = PREFIX

    def command(self, *arguments):
        """kovdan.exe with arguments that wine quotes into a command line."""
        return wine_command(KOVDAN, *arguments, prefix=self.prefix)

    def kovdan(self, *args, **options):
        """(exit status, standard output) of a run: the Windows build says
        everything on standard output."""
        status, output, errors = super().kovdan(*args, **options)
        self.assertEqual(errors, b"", "kovdan never writes to standard error")
        return status, output

    def kovdan_raw(self, command_line, cwd=None):
        done = kovdan_raw(command_line, cwd=cwd or self.dir)
        self.assertEqual(done.stderr, b"", "kovdan never writes to standard error")
        return done.status, done.stdout

    def clipboard_block(self):
        return clipboard_block()

    def put_clipboard(self, text, block_size=None):
        set_clipboard(text, block_size, prefix=self.prefix)

    def use_private_desktop(self):
        """From here on the test's wine runs see the mounts it made."""
        self.prefix = self.enterContext(private_desktop(self.dir))

    def empty_clipboard(self):
        empty_clipboard()

    def clipboard_held_open(self):
        return holding_clipboard()

    def make_read_only(self, name):
        """The read-only attribute, as wine shows it: no write permission. Root
        writes such a file all the same, so as root the file is also made
        immutable, which stops root too."""
        path = self.path(name)
        os.chmod(path, 0o444)
        if os.geteuid() != 0:
            return
        chattr = shutil.which("chattr")
        if chattr is None or subprocess.run([chattr, "+i", path], capture_output=True).returncode:
            self.skipTest("running as root, and the file system cannot make a file immutable")
        self.addCleanup(subprocess.run, [chattr, "-i", path], check=True)
