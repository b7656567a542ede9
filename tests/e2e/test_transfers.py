"""Both transfers through the headless store, run as a user runs them:
round trips of every kind of text, and every failure with its message,
exit status and what is left on disk and on the clipboard."""

import fcntl
import os
import socket
import stat
import struct
import subprocess
import unittest

from kovdan_e2e import (CLOSED, DEVICES, ROUND_TRIPS, KovdanTestCase, cannot_load,
                        cannot_open_clipboard, cannot_read, cannot_write, cannot_place,
                        no_text, nul_warning, require_root)


# The store copies a file in pieces of 256 KiB, finding the text's end on
# the way: texts whose end lies at a piece's edge.
PIECE = 256 * 1024
_BODY = bytes(range(0x20, 0x7f)) * (3 * PIECE // 95)
PIECE_EDGES = {
    "large_nul_first": (b"\0" + _BODY, b""),
    "large_nul_last_of_a_piece": (_BODY[:PIECE - 1] + b"\0" + _BODY, _BODY[:PIECE - 1]),
    "large_nul_first_of_the_next_piece": (_BODY[:PIECE] + b"\0" + _BODY, _BODY[:PIECE]),
    "large_nul_last": (_BODY + b"\0", _BODY),
    "large_ctrl_z_at_end": (_BODY + b"\x1a", _BODY),
    "large_ctrl_z_after_a_nul": (_BODY[:PIECE + 1] + b"\0" + _BODY + b"\x1a", _BODY[:PIECE + 1]),
    "large": (_BODY, _BODY),
}


class RoundTripTest(KovdanTestCase):
    def test_file_to_clipboard_and_back(self):
        for name, (data, text) in {**ROUND_TRIPS, **PIECE_EDGES}.items():
            with self.subTest(name):
                source = self.write_file(name + ".in", data)
                self.assertEqual(self.kovdan("/R", source), (0, b"", nul_warning(source, data)))
                self.assertEqual(self.clipboard_block(), text + b"\0")
                self.assertEqual(self.kovdan("/W", name + ".out"), (0, b"", b""))
                self.assertEqual(self.read_file(name + ".out"), text)

    def test_64_mib_text(self):
        data = bytes(range(1, 256)) * (64 * 1024 * 1024 // 255 + 1)
        data = data[: 64 * 1024 * 1024]
        source = self.write_file("big.in", data)
        self.assertEqual(self.kovdan("-R", source), (0, b"", b""))
        self.assertEqual(self.kovdan("-W", "big.out"), (0, b"", b""))
        self.assertEqual(self.read_file("big.out"), data)

    def test_write_to_each_kind_of_standard_output(self):
        self.put_clipboard(b"to stdout\r\n")
        self.assertEqual(self.kovdan("/W"), (0, b"to stdout\r\n", b""))
        with open(self.path("redirected"), "wb") as f:
            self.assertEqual(self.kovdan("/W", stdout=f), (0, None, b""))
        self.assertEqual(self.read_file("redirected"), b"to stdout\r\n")

    def test_a_name_alone_writes_like_w(self):
        self.put_clipboard(b"named")
        self.assertEqual(self.kovdan("only-a-name.txt"), (0, b"", b""))
        self.assertEqual(self.read_file("only-a-name.txt"), b"named")

    def test_existing_longer_file_is_replaced_whole(self):
        self.write_file("out.txt", b"a much longer old content")
        self.put_clipboard(b"new")
        self.assertEqual(self.kovdan("/W", "out.txt"), (0, b"", b""))
        self.assertEqual(self.read_file("out.txt"), b"new")

    def test_standard_input_is_read_to_its_end(self):
        self.assertEqual(self.kovdan("/R", "/dev/stdin", stdin=b"piped\x1a"), (0, b"", b""))
        self.assertEqual(self.clipboard_block(), b"piped\0")

    def test_terminal_ends_at_its_first_ctrl_d(self):
        # As for cat: the lines typed, then one Ctrl-D. Both are in the
        # terminal's queue before the run starts, so a run that waits for a
        # second end of input waits for ever.
        for name in ["-", "/dev/stdin"]:
            with self.subTest(name):
                master, slave = os.openpty()
                try:
                    os.write(master, b"typed line\nand a second\n\x04")
                    try:
                        run = self.kovdan("/R", name, stdin=slave, timeout=20)
                    except subprocess.TimeoutExpired:
                        self.fail("the run still waited after the first Ctrl-D")
                finally:
                    os.close(slave)
                    os.close(master)
                self.assertEqual(run, (0, b"", b""))
                self.assertEqual(self.clipboard_block(), b"typed line\nand a second\n\0")

    def test_standard_input_that_is_a_socket(self):
        ours, theirs = socket.socketpair()
        with ours, theirs:
            ours.sendall(b"from a socket")
            ours.shutdown(socket.SHUT_WR)
            self.assertEqual(self.kovdan("/R", "/dev/stdin", stdin=theirs), (0, b"", b""))
        self.assertEqual(self.clipboard_block(), b"from a socket\0")


class WriteFailureTest(KovdanTestCase):
    def setUp(self):
        super().setUp()
        self.put_clipboard(b"clip")

    def test_empty_clipboard_keeps_the_named_file(self):
        os.unlink(os.path.join(self.store, "text"))
        self.write_file("keep.txt", b"precious")
        self.assertEqual(self.kovdan("/W", "keep.txt"), (2, b"", no_text("it is empty")))
        self.assertEqual(self.read_file("keep.txt"), b"precious")

    def test_clipboard_held_open_keeps_the_named_file(self):
        self.write_file("keep.txt", b"precious")
        with self.clipboard_held_open():
            self.assertEqual(self.kovdan("/W", "keep.txt"),
                             (2, b"", cannot_open_clipboard(
                                 "the clipboard is held open by another process")))
        self.assertEqual(self.read_file("keep.txt"), b"precious")

    def test_targets_that_cannot_be_written(self):
        self.write_file("read-only.txt", b"protected", mode=0o444)
        os.mkdir(self.path("a-directory"))
        for target, reason in [("read-only.txt", "Permission denied"),
                               ("missing-dir/out.txt", "No such file or directory"),
                               ("a-directory", "Is a directory")]:
            with self.subTest(target):
                self.assertEqual(self.kovdan("/W", target), (2, b"", cannot_write(target, reason)))
        self.assertEqual(self.read_file("read-only.txt"), b"protected")
        self.assertTrue(os.path.isdir(self.path("a-directory")))

    def test_devices_are_written_in_place_never_replaced(self):
        full, null = self.device("full"), self.device("null")
        self.assertEqual(self.kovdan("/W", full),
                         (2, b"", cannot_write(full, "No space left on device")))
        self.assertEqual(self.kovdan("/W", null), (0, b"", b""))
        with open(null, "wb") as standard_output:
            self.assertEqual(self.kovdan("/W", stdout=standard_output), (0, None, b""))
        for device, kind in [(full, "full"), (null, "null")]:
            found = os.stat(device)
            self.assertTrue(stat.S_ISCHR(found.st_mode), device)
            self.assertEqual(found.st_rdev, os.makedev(*DEVICES[kind]), device)

    def test_lock_on_a_device_is_no_refusal(self):
        # A device's lock is the whole machine's: anyone's flock on it must
        # not stop this user's writes or reads.
        null = self.device("null")
        with open(null, "rb") as holder:
            fcntl.flock(holder, fcntl.LOCK_EX)
            self.assertEqual(self.kovdan("/W", null), (0, b"", b""))
            self.assertEqual(self.kovdan("/R", null), (0, b"", b""))
        self.assertEqual(self.clipboard_block(), b"\0")

    def test_closed_standard_output_gets_no_file_in_its_place(self):
        self.assertEqual(self.kovdan("/W", "out.txt", stdout=CLOSED), (0, None, b""))
        self.assertEqual(self.read_file("out.txt"), b"clip")
        os.unlink(os.path.join(self.store, "text"))
        # The message of no text goes to standard error, and lands in no file.
        self.assertEqual(self.kovdan("/W", "out.txt", stdout=CLOSED),
                         (2, None, no_text("it is empty")))
        self.assertEqual(self.read_file("out.txt"), b"clip")
        self.assertEqual(os.path.getsize(os.path.join(self.store, "lock")), 0)

    def test_closed_standard_output_named_is_no_success(self):
        # The text would go to the /dev/null that holds the place.
        for name in ["/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"]:
            with self.subTest(name):
                self.assertEqual(self.kovdan("/W", name, stdout=CLOSED),
                                 (2, None, cannot_write(name)))

    def test_closed_pipe_as_standard_output_fails_quietly(self):
        # Its reader wants nothing more, as a cat that head has left says
        # nothing.
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            self.assertEqual(self.kovdan("/W", stdout=write_end), (2, None, b""))
        finally:
            os.close(write_end)


class ReplaceTest(KovdanTestCase):
    """/W puts a new file in the old one's place, or writes through it."""

    OTHER = 12345
    NOBODY = 65534

    def setUp(self):
        super().setUp()
        self.put_clipboard(b"new text")

    def test_replaced_file_keeps_its_mode_and_owner(self):
        require_root(self, "giving a file to another user")
        path = self.write_file("out.txt", b"old", mode=0o640)
        os.chown(path, self.OTHER, self.OTHER)
        self.assertEqual(self.kovdan("/W", "out.txt"), (0, b"", b""))
        self.assertEqual(self.read_file("out.txt"), b"new text")
        found = os.stat(path)
        self.assertEqual((stat.S_IMODE(found.st_mode), found.st_uid, found.st_gid),
                         (0o640, self.OTHER, self.OTHER))
        self.assertEqual(sorted(os.listdir(self.dir)), ["out.txt", "run"])

    def test_symbolic_link_is_written_through(self):
        target = self.write_file("target.txt", b"old")
        os.symlink("target.txt", self.path("link.txt"))
        self.assertEqual(self.kovdan("/W", "link.txt"), (0, b"", b""))
        self.assertTrue(os.path.islink(self.path("link.txt")))
        self.assertEqual(self.read_file("target.txt"), b"new text")
        self.assertEqual(os.readlink(self.path("link.txt")), "target.txt")
        self.assertEqual(os.stat(target).st_nlink, 1)

    def test_link_of_another_user_is_followed_only_where_the_kernel_follows_it(self):
        # A link that another user put in a folder everyone may write could
        # name any file of root's; Linux's fs.protected_symlinks refuses to
        # follow it for the shell's '>', and kovdan, which follows links
        # itself, must refuse where the kernel does. The kernel's verdict on
        # this machine is asked with stat.
        require_root(self, "links of another user")
        # (folder mode, folder owner, link owner)
        cases = {
            "root's sticky folder, another's link": (0o1777, 0, self.OTHER),
            "another's sticky folder, their link": (0o1777, self.OTHER, self.OTHER),
            "a folder without the sticky bit, another's link": (0o777, 0, self.OTHER),
            "root's sticky folder, root's link": (0o1777, 0, 0),
        }
        for number, (case, (mode, folder_owner, link_owner)) in enumerate(cases.items()):
            for target_exists in [True, False]:
                with self.subTest(case, target_exists=target_exists):
                    folder = self.path(f"folder-{number}-{target_exists}")
                    os.mkdir(folder)
                    os.chown(folder, folder_owner, folder_owner)
                    os.chmod(folder, mode)
                    target = self.path(f"target-{number}-{target_exists}.txt")
                    if target_exists:
                        self.write_file(target, b"old")
                    link = os.path.join(folder, "link")
                    os.symlink(target, link)
                    os.lchown(link, link_owner, link_owner)
                    try:
                        os.stat(link)
                        followed = True
                    except FileNotFoundError:
                        followed = True
                    except PermissionError:
                        followed = False
                    if followed:
                        self.assertEqual(self.kovdan("/W", link), (0, b"", b""))
                        self.assertEqual(self.read_file(target), b"new text")
                    else:
                        self.assertEqual(self.kovdan("/W", link),
                                         (2, b"", cannot_write(link, "Permission denied")))
                        self.assertEqual(os.path.exists(target) and self.read_file(target),
                                         target_exists and b"old")
                    self.assertTrue(os.path.islink(link))
                    self.assertEqual(os.listdir(folder), ["link"])

    def test_file_in_a_directory_that_takes_no_new_file_is_written_in_place(self):
        require_root(self, "running as another user")
        os.chmod(self.dir, 0o755)
        for folder in [self.runtime_dir, self.store]:
            os.chown(folder, self.NOBODY, self.NOBODY)
        for name in os.listdir(self.store):
            os.chown(os.path.join(self.store, name), self.NOBODY, self.NOBODY)
        os.mkdir(self.path("shut"), 0o755)
        path = self.write_file("shut/out.txt", b"old content", mode=0o666)
        inode = os.stat(path).st_ino
        result = subprocess.run(self.command_for_other_users("/W", path), cwd=self.dir,
                                env=self.env, user=self.NOBODY, group=self.NOBODY, extra_groups=[],
                                capture_output=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        self.assertEqual(self.read_file("shut/out.txt"), b"new text")
        self.assertEqual(os.stat(path).st_ino, inode)
        self.assertEqual(os.listdir(self.path("shut")), ["out.txt"])


class ReadFailureTest(KovdanTestCase):
    def setUp(self):
        super().setUp()
        self.put_clipboard(b"before")

    def assert_clipboard_untouched(self):
        self.assertEqual(self.clipboard_block(), b"before\0")

    def test_names_that_find_no_file(self):
        os.mkdir(self.path("a-directory"))
        for args, name, reason in [(("/R",), "''", "no file name was given"),
                                   (("/R", "missing.txt"), "missing.txt",
                                    "No such file or directory"),
                                   (("/R", "a-directory"), "a-directory", "it is a directory"),
                                   (("/R", "/"), "/", "it is a directory")]:
            with self.subTest(args=args):
                self.assertEqual(self.kovdan(*args), (2, b"", cannot_read(name, reason)))
                self.assert_clipboard_untouched()

    def test_file_locked_by_another_process(self):
        path = self.write_file("locked.txt", b"abc")
        whole = struct.pack("hhqqi", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0)
        part = struct.pack("hhqqi", fcntl.F_WRLCK, os.SEEK_SET, 1, 1, 0)
        locks = {
            "flock": lambda f: fcntl.flock(f, fcntl.LOCK_EX),
            "fcntl write lock": lambda f: fcntl.lockf(f, fcntl.LOCK_EX),
            "open file description write lock": lambda f: fcntl.fcntl(f, fcntl.F_OFD_SETLK, whole),
            "write lock on one byte": lambda f: fcntl.fcntl(f, fcntl.F_OFD_SETLK, part),
        }
        for name, lock in locks.items():
            with self.subTest(name), open(path, "r+b") as holder:
                lock(holder)
                self.assertEqual(self.kovdan("/R", "locked.txt"),
                                 (2, b"", cannot_load("locked.txt")))
                self.assert_clipboard_untouched()
        # Readers' locks keep no other reader out.
        with open(path, "rb") as holder:
            fcntl.lockf(holder, fcntl.LOCK_SH)
            self.assertEqual(self.kovdan("/R", "locked.txt"), (0, b"", b""))
        self.assertEqual(self.clipboard_block(), b"abc\0")

    def test_closed_standard_input_is_no_empty_text(self):
        # /dev/null holds the closed descriptor's place; reading it must not
        # empty the clipboard as a success.
        for name in ["-", "/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"]:
            with self.subTest(name):
                self.assertEqual(self.kovdan("/R", name, stdin=CLOSED),
                                 (2, b"", cannot_load(None if name == "-" else name)))
                self.assert_clipboard_untouched()

    def test_sparse_files_of_2_gib_and_more(self):
        for size in [2**31, 2**32 + 5]:
            with self.subTest(size=size):
                with open(self.path("huge"), "wb") as f:
                    f.truncate(size)
                self.assertEqual(self.kovdan("/R", "huge"),
                                 (2, b"", cannot_load("huge", "it is 2 GiB or larger")))
                self.assert_clipboard_untouched()

    def test_device_without_end_is_too_large(self):
        # Read to the byte past the largest text, 2 GiB - 1 bytes, and no
        # further: some seconds of copying, so only one run.
        zero = self.device("zero")
        self.assertEqual(self.kovdan("/R", zero, timeout=600),
                         (2, b"", cannot_load(zero, "it is 2 GiB or larger")))
        self.assert_clipboard_untouched()

    def test_clipboard_held_open_is_said_in_one_line(self):
        self.write_file("in.txt", b"new")
        with self.clipboard_held_open():
            self.assertEqual(self.kovdan("/R", "in.txt"),
                             (1, b"", cannot_place(
                                 "the clipboard is held open by another process")))
        self.assert_clipboard_untouched()


if __name__ == "__main__":
    unittest.main()
