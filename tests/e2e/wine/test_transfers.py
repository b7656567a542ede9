"""/R and /W through the real Win32 clipboard of the wine desktop, with the
helpers checking the CF_TEXT block's exact bytes and size, and the runs that
cannot transfer."""

import os
import stat
import unittest

from wine_harness import (CANNOT_LOAD, CANNOT_WRITE, CLIPBOARD_ERROR, FILE_NOT_FOUND, PREFIX,
                          WineTestCase, holding, holding_file, windows_path)

FILE_SHARE_READ = 0x1
FILE_SHARE_WRITE = 0x2

# The longest name that Windows takes is 259 bytes.
MAX_NAME = 259
SO = "ソ".encode("cp932")  # its trail byte is 0x5C, the backslash

LARGE = b"".join(b"line %06d \x82\xa0\t\x1a\r\n" % n for n in range(60000))  # about 1.3 MB

# name, file bytes, the text that /R places (the block holds it and a NUL)
READ_CASES = [
    ("CR LF line ends", b"one\r\ntwo\r\n", b"one\r\ntwo\r\n"),
    ("bare LF, no final line end", b"one\ntwo", b"one\ntwo"),
    ("bare CR", b"one\rtwo\r", b"one\rtwo\r"),
    ("Shift_JIS, tabs and control bytes", "テキスト\t表".encode("cp932") + b"\x01\x1b\x7f",
     "テキスト\t表".encode("cp932") + b"\x01\x1b\x7f"),
    ("0x1A in the middle", b"a\x1ab", b"a\x1ab"),
    ("0x1A at the end", b"abc\x1a", b"abc"),
    ("two 0x1A at the end", b"abc\x1a\x1a", b"abc\x1a"),
    ("a single 0x1A", b"\x1a", b""),
    ("NUL in the middle", b"ab\0cd\x1a", b"ab"),
    ("NUL first", b"\0abc", b""),
    ("UTF-8 byte-order mark", b"\xef\xbb\xbfabc\r\n", b"\xef\xbb\xbfabc\r\n"),
    ("UTF-16 file", b"\xff\xfea\0b\0", b"\xff\xfea"),
    ("empty file", b"", b""),
    ("larger than any buffer", LARGE, LARGE),
]


class RoundTripTest(WineTestCase):
    def test_r_places_the_text_and_w_writes_it_back(self):
        for name, data, text in READ_CASES:
            with self.subTest(name):
                self.write_file("in.txt", data)
                self.put_clipboard(b"earlier text")
                self.assertEqual(self.kovdan("/R", "in.txt"), (0, b""))
                block = self.clipboard_block()
                self.assertEqual(len(block), len(text) + 1, "the block is the text and its NUL")
                self.assertEqual(block, text + b"\0")
                self.assertEqual(self.kovdan("/W", "out.txt"), (0, b""))
                self.assertEqual(self.read_file("out.txt"), text)
                self.assertEqual(self.read_file("in.txt"), data, "/R never changes its file")


# name, block bytes, block size, the bytes that /W writes
WRITE_CASES = [
    ("CR LF, Shift_JIS, tab, 0x1A", b"a\r\n\x95\x5c\t\x1a", None, b"a\r\n\x95\x5c\t\x1a"),
    ("bytes after the NUL", b"ab\0cd", 6, b"ab"),
    ("empty text", b"", None, b""),
    # Wine makes the block's last byte a NUL, so a block without one loses
    # its last byte before kovdan reads it.
    ("block without a NUL", b"abcd", 4, b"abc"),
    ("larger than any buffer", LARGE, None, LARGE),
]


class WriteTest(WineTestCase):
    def test_w_writes_the_text_before_the_first_nul(self):
        for name, block, size, written in WRITE_CASES:
            with self.subTest(name):
                self.write_file("out.txt", b"an older and longer content " * 10)
                self.put_clipboard(block, size)
                self.assertEqual(self.kovdan("/W", "out.txt"), (0, b""))
                self.assertEqual(self.read_file("out.txt"), written)

    def test_a_name_alone_writes_like_w(self):
        self.put_clipboard(b"named")
        self.assertEqual(self.kovdan("only-a-name.txt"), (0, b""))
        self.assertEqual(self.read_file("only-a-name.txt"), b"named")

    def test_file_in_a_subdirectory_by_backslash(self):
        os.mkdir(self.path("sub"))
        self.put_clipboard(b"deep")
        self.assertEqual(self.kovdan("/W", "sub\\out.txt"), (0, b""))
        self.assertEqual(self.read_file("sub/out.txt"), b"deep")
        self.assertEqual(os.listdir(self.path("sub")), ["out.txt"])

    def test_device_is_written_through(self):
        self.put_clipboard(b"to nowhere")
        self.assertEqual(self.kovdan("/W", "NUL"), (0, b""))
        self.assertNotIn("NUL", os.listdir(self.dir))

    def long_case(self, length):
        """The arguments, folder and name of a file whose full Windows name is
        exactly length bytes long, in a folder made for it."""
        folder = self.path(f"long-{length}")
        name = "out.txt"
        room = length - len(windows_path(folder)) - 2 - len(name)
        folder = os.path.join(folder, "d" * room)
        os.makedirs(folder)
        full = windows_path(os.path.join(folder, name))
        self.assertEqual(len(full), length)
        return full.encode(), folder, name

    def test_names_near_the_longest_and_with_trail_byte_0x5c(self):
        os.mkdir(self.path("plain"))
        os.mkdir(self.path(SO.decode("cp932")))
        for label, arguments, folder, name in [
            ("248 bytes", *self.long_case(248)),
            ("259 bytes", *self.long_case(MAX_NAME)),
            ("name ends in a trail byte", b"plain\\w" + SO, self.path("plain"),
             "w" + SO.decode("cp932")),
            ("folder ends in a trail byte", SO + b"\\f.txt", self.path(SO.decode("cp932")),
             "f.txt"),
        ]:
            with self.subTest(label):
                # Over an older file, then as a new name.
                for text, old in [(b"new text", b"an older and longer text"), (b"second", None)]:
                    if old is None:
                        os.remove(os.path.join(folder, name))
                    else:
                        with open(os.path.join(folder, name), "wb") as f:
                            f.write(old)
                    self.put_clipboard(text)
                    self.assertEqual(self.kovdan_raw(b"kovdan.exe /W " + arguments), (0, b""))
                    with open(os.path.join(folder, name), "rb") as f:
                        self.assertEqual(f.read(), text)
                    self.assertEqual(os.listdir(folder), [name], "nothing but the file is left")

    def test_file_with_a_second_link_is_written_in_place(self):
        self.write_file("a.txt", b"the old text, longer")
        os.link(self.path("a.txt"), self.path("b.txt"))
        self.put_clipboard(b"new")
        self.assertEqual(self.kovdan("/W", "a.txt"), (0, b""))
        self.assertEqual(self.read_file("b.txt"), b"new", "the link sees the new text")
        self.assertEqual(os.stat(self.path("a.txt")).st_nlink, 2)
        self.assertEqual(set(os.listdir(self.dir)) - {"run"}, {"a.txt", "b.txt"})

    def test_text_that_fits_only_in_the_old_files_place_is_written_there(self):
        folder = self.small_disk("small", 256 * 1024)
        self.use_private_desktop()
        target = os.path.join(folder, "old.txt")
        with open(target, "wb") as f:
            f.write(b"o" * 150_000)
        new = b"n" * 149_999 + b"\r\n"
        self.put_clipboard(new)
        self.assertEqual(self.kovdan("/W", windows_path(target)), (0, b""))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), new)
        self.assertEqual(os.listdir(folder), ["old.txt"])

    def test_named_pipe_is_connected_and_written_through(self):
        pipe = f"\\\\.\\pipe\\kovdan-test-{os.getpid()}"
        received = self.path("received")
        text = b"through the pipe\r\n\x82\xa0" * 5000
        self.put_clipboard(text)
        with holding("serve-pipe", pipe, windows_path(received)) as server:
            self.assertEqual(self.kovdan("/W", pipe), (0, b""))
            self.assertEqual(server.wait(60), 0)
        self.assertEqual(self.read_file("received"), text)
        self.assertEqual(set(os.listdir(self.dir)) - {"run"}, {"received"})


class WriteFailureTest(WineTestCase):
    def setUp(self):
        super().setUp()
        self.write_file("keep.txt", b"precious")

    def assert_kept(self):
        self.assertEqual(self.read_file("keep.txt"), b"precious")
        self.assertEqual([name for name in os.listdir(self.dir) if "keep" in name], ["keep.txt"])

    def test_clipboard_without_text_keeps_the_named_file(self):
        self.empty_clipboard()
        self.assertEqual(self.kovdan("/W", "keep.txt"), (2, CLIPBOARD_ERROR))
        self.assert_kept()

    def test_clipboard_held_open_keeps_the_named_file(self):
        self.put_clipboard(b"clip")
        with self.clipboard_held_open():
            self.assertEqual(self.kovdan("/W", "keep.txt"), (2, CLIPBOARD_ERROR))
        self.assert_kept()

    def test_read_only_file(self):
        self.make_read_only("keep.txt")
        self.put_clipboard(b"clip")
        self.assertEqual(self.kovdan("/W", "keep.txt"), (2, CANNOT_WRITE))
        self.assert_kept()

    def test_file_held_open_by_a_program_that_shares_only_reading(self):
        self.put_clipboard(b"clip")
        with holding_file(self.path("keep.txt"), "read", FILE_SHARE_READ):
            self.assertEqual(self.kovdan("/W", "keep.txt"), (2, CANNOT_WRITE))
        self.assert_kept()

    def test_file_held_by_a_reader_that_shares_writing_is_written_in_place(self):
        # A log tailer: the rename is refused, a plain write is not.
        self.put_clipboard(b"clip")
        with holding_file(self.path("keep.txt"), "read", FILE_SHARE_READ | FILE_SHARE_WRITE):
            self.assertEqual(self.kovdan("/W", "keep.txt"), (0, b""))
            self.assertEqual(self.read_file("keep.txt"), b"clip")
        self.assertEqual(set(os.listdir(self.dir)) - {"run"}, {"keep.txt"})

    def test_names_that_cannot_be_created(self):
        os.mkdir(self.path("a-directory"))
        self.put_clipboard(b"clip")
        for target in ["a-directory", "missing-dir\\out.txt"]:
            with self.subTest(target):
                self.assertEqual(self.kovdan("/W", target), (2, CANNOT_WRITE))
        self.assertTrue(os.path.isdir(self.path("a-directory")))
        self.assertEqual(os.listdir(self.path("a-directory")), [])
        self.assertFalse(os.path.exists(self.path("missing-dir")))


class ReadFailureTest(WineTestCase):
    def setUp(self):
        super().setUp()
        self.put_clipboard(b"before")

    def assert_clipboard_untouched(self):
        self.assertEqual(self.clipboard_block(), b"before\0")

    def test_names_that_find_no_file(self):
        os.mkdir(self.path("a-directory"))
        self.write_file("notes.txt", b"text")
        for arguments in [("/R",), ("/R", "missing.txt"), ("/R", "a-directory"),
                          ("/R", "a-direct*"), ("/R", "*.none"), ("/R", "missing-dir\\f.txt")]:
            with self.subTest(arguments=arguments):
                self.assertEqual(self.kovdan(*arguments), (2, FILE_NOT_FOUND))
                self.assert_clipboard_untouched()

    def test_wildcard_whose_first_match_is_a_file(self):
        self.write_file("notes.txt", b"text")
        for pattern in ["*.txt", "note?.txt"]:
            with self.subTest(pattern):
                self.assertEqual(self.kovdan("/R", pattern), (2, CANNOT_LOAD))
                self.assert_clipboard_untouched()

    def test_file_held_open_by_another_process(self):
        self.write_file("in.txt", b"text")
        for access, share in [("read", FILE_SHARE_READ | FILE_SHARE_WRITE),
                              ("write", FILE_SHARE_READ | FILE_SHARE_WRITE)]:
            with self.subTest(access=access):
                with holding_file(self.path("in.txt"), access, share):
                    self.assertEqual(self.kovdan("/R", "in.txt"), (2, CANNOT_LOAD))
                self.assert_clipboard_untouched()

    def test_devices_that_have_no_size_return_at_once(self):
        """CON is no console here and cannot be opened; a serial port is
        asked its size, as any file, and never read to an end that does
        not come."""
        for name in ["CON", "CONIN$"]:
            with self.subTest(name):
                self.assertEqual(self.kovdan("/R", name), (2, CANNOT_LOAD))
                self.assert_clipboard_untouched()

    def test_serial_port_is_asked_its_size_not_read_to_its_end(self):
        """COM9 leads to a node of the test's own of the zero device, whose
        end never comes; wine gives it a size of 0, where a real port has
        none (a reader to the end would never return)."""
        if os.geteuid() != 0:
            self.skipTest("needs root: making a device node")
        if os.statvfs(self.dir).f_flag & os.ST_NODEV:
            self.skipTest("devices do not open on the test folder's file system")
        link = os.path.join(PREFIX, "dosdevices", "com9")
        if os.path.lexists(link):
            self.skipTest("the prefix has a COM9 of its own")
        zero = self.path("zero")
        os.mknod(zero, 0o666 | stat.S_IFCHR, os.makedev(1, 5))
        os.symlink(zero, link)
        self.addCleanup(os.remove, link)
        self.assertEqual(self.kovdan("/R", "COM9", timeout=30), (0, b""))
        self.assertEqual(self.clipboard_block(), b"\0")

    def test_sparse_files_of_2_gib_and_more(self):
        # 4 GiB + 5 bytes is 5 bytes to a size taken without its high part.
        for size in [2**31, 2**32 + 5]:
            with self.subTest(size=size):
                with open(self.path("big.txt"), "wb") as f:
                    f.truncate(size)
                self.assertEqual(self.kovdan("/R", "big.txt"), (2, CANNOT_LOAD))
                self.assert_clipboard_untouched()


if __name__ == "__main__":
    unittest.main()
