"""What the end-to-end tests share: the built program, run as a user runs
it, against a headless clipboard store of the test's own."""

import contextlib
import ctypes
import fcntl
import grp
import os
import pwd
import re
import shutil
import stat
import subprocess
import tempfile
import termios
import unittest

KOVDAN = os.environ.get("KOVDAN", "")
# A library that, preloaded, makes file systems look as if they could make
# no file without a name.
WITHOUT_UNNAMED_FILES = os.environ.get("KOVDAN_WITHOUT_UNNAMED_FILES", "")
# The version as the usage text shows it ("v06d"), the build's own.
USAGE_VERSION = os.environ["KOVDAN_USAGE_VERSION"]
SOURCE_DIR = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BUILD_DIR = os.path.realpath(os.environ.get("KOVDAN_BUILD_DIR") or SOURCE_DIR)
README = os.path.join(SOURCE_DIR, "README.md")
# The desktops whose clipboards the program was built with; a run by hand
# that names none tests them all.
DESKTOPS = os.environ.get("KOVDAN_DESKTOPS", "x11,wayland").split(",")
# Built with the calls only Linux has: then /W replaces an existing file by a
# new one; the portable forms cannot read its extended attributes and write
# it in place.
LINUX_CALLS = os.environ.get("KOVDAN_LINUX_CALLS", "1") == "1"

# Given as standard input or output: the descriptor is not open in the program.
CLOSED = object()

# The kernel's devices that the tests make nodes of, by (major, minor).
DEVICES = {"null": (1, 3), "full": (1, 7), "zero": (1, 5)}

CLONE_NEWNS = 0x00020000
CLONE_NEWNET = 0x40000000
MS_BIND = 0x1000
MS_REC = 0x4000
MS_PRIVATE = 1 << 18
MNT_DETACH = 2

libc = ctypes.CDLL(None, use_errno=True)

# Named, not found: tempfile finds its folder by writing a file of its own
# into the host's /tmp.
tempfile.tempdir = os.environ.get("TMPDIR") or "/tmp"


def checked(result):
    """Raises the errno of a failed libc call."""
    if result != 0:
        error = ctypes.get_errno()
        raise OSError(error, os.strerror(error))


def is_within(path, folder):
    return os.path.commonpath([path, folder]) == folder


def outermost_within(folder, paths):
    """Those of paths inside folder that no other of them contains."""
    inside = [path for path in paths if is_within(path, folder)]
    return sorted({path for path in inside
                   if not any(other != path and is_within(path, other) for other in inside)})


def copy_for_other_users(path, folder):
    """A copy of path in folder that every user may read and run: other
    users may not enter the checkout (a home of mode 0700), so what the
    tests run as them is reached through a folder of the test's own."""
    copy = os.path.join(folder, os.path.basename(path))
    shutil.copyfile(path, copy)
    os.chmod(copy, 0o755)
    return copy


def require_root(test, why):
    """Skips the test, saying why, when it does not run as root (CI does)."""
    if os.geteuid() != 0:
        test.skipTest(f"needs root: {why}")


def groups_of(user):
    """The supplementary groups of a user's entry, by id."""
    return [g.gr_gid for g in grp.getgrall() if user.pw_name in g.gr_mem]


def needs_desktops(*names):
    """Skips a test class of kovdan on desktops that the build lacks."""
    missing = [name for name in names if name not in DESKTOPS]
    return unittest.skipIf(missing, f"built without {' and '.join(missing)}")


def mount_tmpfs(folder, options, kept=()):
    """A tmpfs at folder, in a mount namespace of the calling process's own
    (and of all it starts from now on); the folders in kept, beneath it,
    stay reachable at their paths."""
    checked(libc.unshare(CLONE_NEWNS))
    checked(libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None))
    # Opened in the new namespace: a bind takes its source from there.
    kept_folders = [(path, os.open(path, os.O_PATH | os.O_DIRECTORY)) for path in kept]
    try:
        checked(libc.mount(b"tmpfs", folder.encode(), b"tmpfs", 0, options.encode()))
        for path, fd in kept_folders:
            os.makedirs(path, 0o700, exist_ok=True)
            checked(libc.mount(f"/proc/self/fd/{fd}".encode(), path.encode(), None, MS_BIND,
                               None))
    finally:
        for _, fd in kept_folders:
            os.close(fd)


# The lines of the usage text that Windows prints too (wine_harness makes
# its bytes of them); POSIX adds the primary selection.
WINDOWS_USAGE = (
    "\n"
    f"- Kovdan -  {USAGE_VERSION}  by Nid\n"
    "   >kovdan /opt file_name\n"
    "    /W   : クリップボードの内容をテキストファイルに書き出す\n"
    "    /R   : テキストファイルの内容をクリップボードに読む\n"
).encode()
# What ja_JP.UTF-8 shows.
USAGE = WINDOWS_USAGE + "    -p   : クリップボードの代わりにプライマリセレクションを使う (--primary)\n".encode()
# What the C locale of the suites shows.
ENGLISH_USAGE = (
    b"\n"
    b"- Kovdan -  " + USAGE_VERSION.encode() + b"  by Nid\n"
    b"   >kovdan /opt file_name\n"
    b"    /W   : write the clipboard's contents out to a text file\n"
    b"    /R   : read a text file's contents onto the clipboard\n"
    b"    -p   : use the primary selection instead of the clipboard (--primary)\n"
)


class Matching:
    """Equal to the bytes that a pattern matches whole: a message whose
    reason a test cannot know still takes its place in an exact tuple."""

    def __init__(self, pattern):
        self.pattern = re.compile(pattern, re.S)

    def __eq__(self, other):
        return isinstance(other, bytes) and self.pattern.fullmatch(other) is not None

    def __repr__(self):
        return f"Matching({self.pattern.pattern!r})"


class Containing(str):
    """A reason the test knows only some words of."""


def reason_pattern(reason):
    """The pattern of a reason: exact as a str, any line as None, a line
    with the words as Containing."""
    if reason is None:
        return rb"[^\n]+"
    if isinstance(reason, Containing):
        return rb"[^\n]*" + re.escape(reason.encode()) + rb"[^\n]*"
    return re.escape(reason.encode())


def message(text, reason=None):
    """A line of standard error in the C locale: "kovdan: text: reason"."""
    if isinstance(reason, str) and not isinstance(reason, Containing):
        return f"kovdan: {text}: {reason}\n".encode()
    return Matching(re.escape(f"kovdan: {text}: ".encode()) + reason_pattern(reason) + rb"\n")


def bad_option(argument):
    return (f"kovdan: invalid option {argument}\n"
            "Try 'kovdan --help' for more information.\n").encode()


def selection_name(primary):
    return "the primary selection" if primary else "the clipboard"


def cannot_open_clipboard(reason=None, primary=False):
    return message("cannot open " + selection_name(primary), reason)


def cannot_place(reason=None, primary=False):
    """What /R says when the clipboard refuses its text."""
    return message("cannot place the text on " + selection_name(primary), reason)


def stream_failure(name=None, reason=None, count=None):
    """What /W says when the clipboard's text failed after count bytes of
    it came (None for any count): name None for standard output."""
    target = "standard output" if name is None else name
    arrived = rb"[1-9][0-9]{0,2}(,[0-9]{3})*" if count is None else f"{count:,}".encode()
    unit = rb" bytes?" if count is None else b" byte" if count == 1 else b" bytes"
    return Matching(re.escape(f"kovdan: cannot write the clipboard's text to {target}: ".encode())
                    + reason_pattern(reason) + rb" after " + arrived + unit + rb"\n")


def no_text(reason="it is empty", primary=False):
    return message(selection_name(primary) + " holds no text", reason)


def cannot_write(name, reason=None):
    """Name None for standard output."""
    return message("cannot write " + ("standard output" if name is None else name), reason)


def cannot_read(name, reason=None):
    """Name None for standard input."""
    return message(f"cannot read {name or 'standard input'} as a text file", reason)


def cannot_load(name, reason=None):
    """Name None for standard input."""
    return message(f"cannot load {name or 'standard input'} into memory", reason)


def written_nul_warning(text, primary=False):
    """What /W says of a clipboard's text that holds a NUL: the bytes from it
    to the last that is no NUL; nothing where there are none."""
    if b"\0" not in text:
        return b""
    left_out = len(text.rstrip(b"\0")) - text.index(b"\0")
    if left_out <= 0:
        return b""
    what = "the byte from it on was left out" if left_out == 1 else \
        f"the {left_out} bytes from it on were left out"
    whose = "the primary selection's" if primary else "the clipboard's"
    return f"kovdan: warning: {whose} text ends at its first NUL byte; {what}\n".encode()


def nul_warning(name, data):
    """What /R of a file of data says on standard error: a warning when the
    text ends at a NUL before the file does, counting from the NUL to the
    end, a final Ctrl-Z left aside; else nothing."""
    body = data[:-1] if data.endswith(b"\x1a") else data
    if b"\0" not in body:
        return b""
    left_out = len(body) - body.index(b"\0")
    what = "the byte from it on was left out" if left_out == 1 else \
        f"the {left_out} bytes from it on were left out"
    return f"kovdan: warning: {name}: the text ends at its first NUL byte; {what}\n".encode()


def exception_report(exception, reason=None):
    """The report of an unhandled exception of that class; its message is
    the reason, ended by a full stop."""
    return Matching(rb"Exception " + exception.encode() + rb" in module kovdan at [0-9A-F]{8}\.\n"
                    + reason_pattern(reason) + rb"\.\n")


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


EDITOR_RECIPES = "#### kovdan as the clipboard of Vim, Neovim and tmux\n"


def readme_recipe(language):
    """The fenced block in that language of the README's editor recipes, as
    it stands, so that tests run the recipes a user copies."""
    with open(README, encoding="utf-8") as f:
        readme = f.read()
    section = readme[readme.index(EDITOR_RECIPES) + len(EDITOR_RECIPES):]
    next_heading = re.search(r"^#+ ", section, re.M)
    section = section[:next_heading.start() if next_heading else len(section)]
    blocks = re.findall(r"^```" + language + r"\n(.*?)^```$", section, re.M | re.S)
    if len(blocks) != 1:
        raise AssertionError(f"the editor recipes hold {len(blocks)} {language} blocks, not one")
    return blocks[0]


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
        # HOME too, or clients read and write the home of whoever runs the tests.
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.dir,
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

    def command(self, *args):
        """The command line that runs the program under test."""
        return [KOVDAN, *args]

    def kovdan(self, *args, stdin=b"", stdout=subprocess.PIPE, terminal=False, pass_fds=(),
               timeout=60):
        """Runs the program in the test's folder; returns (exit status,
        standard output bytes, or None when stdout is not PIPE, standard
        error bytes).

        stdin is bytes to read, an open file or descriptor, or CLOSED; stdout
        is PIPE, an open file or descriptor, or CLOSED. With terminal, the
        program's controlling terminal is its standard input. It always runs
        in a session of its own, so that it can never reach the terminal of
        whoever runs the tests."""
        closed = [fd for fd, given in ((0, stdin), (1, stdout)) if given is CLOSED]

        def prepare():
            if terminal:
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            for fd in closed:
                os.close(fd)

        result = subprocess.run(
            self.command(*args),
            cwd=self.dir,
            env=self.env,
            input=b"" if stdin is CLOSED else stdin if isinstance(stdin, bytes) else None,
            stdin=None if stdin is CLOSED or isinstance(stdin, bytes) else stdin,
            stdout=subprocess.PIPE if stdout is CLOSED else stdout,
            stderr=subprocess.PIPE,
            start_new_session=True,
            pass_fds=pass_fds,
            preexec_fn=prepare,
            timeout=timeout,
        )
        return result.returncode, None if stdout is CLOSED else result.stdout, result.stderr

    def start_kovdan(self, *args):
        """Starts the program in the test's folder, for a test that acts
        while it runs or waits for it itself: standard input at its end,
        standard output and error pipes, closed with the test."""
        run = subprocess.Popen(self.command(*args), cwd=self.dir, env=self.env,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, start_new_session=True)
        run.stdin.close()
        self.addCleanup(run.stdout.close)
        self.addCleanup(run.stderr.close)
        return run

    def device(self, kind):
        """A node of the kernel's null, full or zero device in the test's
        own folder, so that no test ever names a device of the host's /dev."""
        require_root(self, "making a device node")
        folder = self.path("dev")
        if not os.path.isdir(folder):
            os.mkdir(folder)
            if os.statvfs(folder).f_flag & os.ST_NODEV:
                self._mount_device_folder(folder)
        path = os.path.join(folder, kind)
        os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(*DEVICES[kind]))
        return path

    def _mount_tmpfs(self, folder, options, kept=()):
        """A tmpfs at folder, in a mount namespace of the test process's own;
        the kept folders beneath it stay reachable at their paths."""
        mount_tmpfs(folder, options, kept)
        self.addCleanup(lambda: checked(libc.umount2(folder.encode(), MNT_DETACH)))

    def private_tmp(self):
        """Gives the test process, and all it starts from now on, a /tmp of
        its own: a tmpfs over the host's, with the test's folder, the sources
        and the build kept at their paths. What X servers and peers keep in
        /tmp lands there, and no client finds a server socket of the host's."""
        require_root(self, "a /tmp of the test's own")
        kept = outermost_within("/tmp", [os.path.realpath(self.dir), SOURCE_DIR, BUILD_DIR])
        self._mount_tmpfs("/tmp", "size=1g,mode=1777", kept=kept)

    def private_keymaps(self):
        """Gives the X servers that the test starts a keymap folder of their
        own: each compiles its keymap into /var/lib/xkb under its display's
        number, which is :0 for every private display, so two starting at
        once read each other's half-written file and one of them ends."""
        require_root(self, "a keymap folder of the X server's own")
        self._mount_tmpfs("/var/lib/xkb", "size=16m,mode=0755")

    def private_shm(self):
        """Gives the test process, and all it starts from now on, a /dev/shm
        of its own, for the peers that make shared memory there."""
        require_root(self, "a /dev/shm of the test's own")
        self._mount_tmpfs("/dev/shm", "size=1g,mode=1777")

    def _mount_device_folder(self, folder):
        """Devices do not open on the test folder's file system."""
        self._mount_tmpfs(folder, "size=16k,mode=0755")

    def small_disk(self, name, size):
        """A folder of the test's own on a file system of size bytes."""
        require_root(self, "mounting a small file system")
        path = self.path(name)
        os.mkdir(path)
        self._mount_tmpfs(path, f"size={size},mode=0700")
        return path

    def without_unnamed_files(self):
        """From here on the program runs as on a file system that cannot
        make a file without a name."""
        if not WITHOUT_UNNAMED_FILES:
            self.fail("KOVDAN_WITHOUT_UNNAMED_FILES names no library")
        self.env["LD_PRELOAD"] = WITHOUT_UNNAMED_FILES
        # A sanitized program's runtime would otherwise insist on coming first.
        self.env["ASAN_OPTIONS"] = "verify_asan_link_order=0"

    def make_user(self, name, groups=()):
        """A user of the test's own, in the named groups (made if they are
        missing), with a clipboard store of its own. Users live in a copy of
        /etc that only this test process sees, and are removed after."""
        self._private_etc()
        for group in groups:
            try:
                grp.getgrnam(group)
            except KeyError:
                subprocess.run(["groupadd", group], check=True, capture_output=True)
                self.addCleanup(subprocess.run, ["groupdel", group], capture_output=True)
        command = ["useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", name]
        if groups:
            command[1:1] = ["--groups", ",".join(groups)]
        subprocess.run(command, check=True, capture_output=True)
        self.addCleanup(subprocess.run, ["userdel", name], capture_output=True)
        entry = pwd.getpwnam(name)
        runtime = self.path(f"run-{name}")
        os.mkdir(runtime, 0o700)
        os.chown(runtime, entry.pw_uid, entry.pw_gid)
        return entry

    def _private_etc(self):
        require_root(self, "making users")
        copy = self.path("etc")
        if os.path.isdir(copy):
            return
        shutil.copytree("/etc", copy, symlinks=True)
        checked(libc.unshare(CLONE_NEWNS))
        checked(libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None))
        checked(libc.mount(copy.encode(), b"/etc", None, MS_BIND, None))
        # Last of the cleanups: the users are removed from the copy first.
        self.addCleanup(lambda: checked(libc.umount2(b"/etc", MNT_DETACH)))

    def for_other_users(self, path):
        """The copy of path (the program, a script or a library of the
        tests') that other users run: see copy_for_other_users. It is kept
        in the test's folder, which the test lets them pass through."""
        folder = self.path("for-other-users")
        copy = os.path.join(folder, os.path.basename(path))
        if os.path.exists(copy):
            return copy
        if not os.path.isdir(folder):
            os.mkdir(folder)
            # Whatever the umask.
            os.chmod(folder, 0o755)
        return copy_for_other_users(path, folder)

    def command_for_other_users(self, *args):
        """The command line that runs the program as another user."""
        return [self.for_other_users(KOVDAN), *args]

    def env_of(self, user):
        """The environment of the program run as user: the clipboard store
        of its own, and the library preloaded into every run reached as
        other users reach it."""
        env = dict(self.env, XDG_RUNTIME_DIR=self.path(f"run-{user.pw_name}"))
        if "LD_PRELOAD" in env:
            env["LD_PRELOAD"] = self.for_other_users(env["LD_PRELOAD"])
        return env

    def run_as(self, user, *args, timeout=60):
        """Runs the program as user, in the groups of its entry, with the
        environment of env_of; gives (status, stdout, stderr)."""
        result = subprocess.run(self.command_for_other_users(*args), cwd=self.dir,
                                env=self.env_of(user), user=user.pw_uid, group=user.pw_gid,
                                extra_groups=groups_of(user), capture_output=True,
                                start_new_session=True, timeout=timeout)
        return result.returncode, result.stdout, result.stderr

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
        self.assertEqual(self.kovdan("/R", source), (0, b"", nul_warning(source, text)))
        os.unlink(source)

    @contextlib.contextmanager
    def clipboard_held_open(self):
        """Another process holds the clipboard open, by the store's lock."""
        os.makedirs(self.store, mode=0o700, exist_ok=True)
        with open(os.path.join(self.store, "lock"), "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            yield
