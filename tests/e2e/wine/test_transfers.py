"""/R and /W through the real Win32 clipboard of the wine desktop, with the
helpers checking the CF_TEXT block's exact bytes and size, and the runs that
cannot transfer."""

import os
import unittest

from wine_harness import (CANNOT_LOAD, CANNOT_WRITE, CLIPBOARD_ERROR, FILE_NOT_FOUND,
                          WineTestCase, holding_file)

FILE_SHARE_READ = 0x1
FILE_SHARE_WRITE = 0x2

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

    def test_file_held_open_by_another_program(self):
        self.put_clipboard(b"clip")
        for share in [FILE_SHARE_READ, FILE_SHARE_READ | FILE_SHARE_WRITE]:
            with self.subTest(share=share):
                with holding_file(self.path("keep.txt"), "read", share):
                    self.assertEqual(self.kovdan("/W", "keep.txt"), (2, CANNOT_WRITE))
                self.assert_kept()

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
