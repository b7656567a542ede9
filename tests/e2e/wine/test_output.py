"""kovdan.exe's standard output and exit status: exact bytes in code page 932
with CR LF, to a pipe, a file and a null device, and the report of an exception
that ends the run."""

import os
import re
import unittest

from kovdan_e2e import USAGE_VERSION
from wine_harness import (BAD_OPTION, CANNOT_LOAD, CANNOT_WRITE, CLIPBOARD_ERROR,
                          FILE_NOT_FOUND, USAGE, WineTestCase)

REPORT_FIRST_LINE = re.compile(
    rb"Exception ETextCbException in module kovdan\.exe at [0-9A-F]{8}\.\n")

# wine's text for ERROR_ACCESS_DENIED under the pinned ja_JP locale; the
# trimming keeps the double-byte full stop, and the report adds ".".
ACCESS_DENIED_LINE = "アクセスが拒否されました。".encode("cp932") + b".\r\n"


class MessageBytesTest(WineTestCase):
    def test_each_run_prints_its_exact_bytes(self):
        os.mkdir(self.path("a-directory"))
        self.write_file("in.txt", b"x")
        cases = [  # name, clipboard text (None: no text), arguments, status, output
            ("usage", b"text", (), 0, USAGE),
            ("bad option", b"text", ("/x",), 2, BAD_OPTION),
            ("clipboard error", None, ("/W", "out.txt"), 2, CLIPBOARD_ERROR),
            ("cannot write", b"text", ("/W", "a-directory"), 2, CANNOT_WRITE),
            ("file not found", b"text", ("/R", "missing.txt"), 2, FILE_NOT_FOUND),
            ("cannot load", b"text", ("/R", "*.txt"), 2, CANNOT_LOAD),
        ]
        for name, clipboard, arguments, status, output in cases:
            with self.subTest(name):
                if clipboard is None:
                    self.empty_clipboard()
                else:
                    self.put_clipboard(clipboard)
                self.assertEqual(self.kovdan(*arguments), (status, output))

    def test_usage_text_is_177_bytes_with_cr_lf(self):
        status, output = self.kovdan()
        self.assertEqual((status, len(output)), (0, 177))
        self.assertTrue(output.startswith(b"\r\n- Kovdan -  " + USAGE_VERSION.encode() +
                                          b"  by Nid\r\n"))
        self.assertEqual(output.count(b"\r\n"), 5)
        self.assertEqual(output.count(b"\n"), 5)

    def test_success_prints_nothing(self):
        self.put_clipboard(b"text")
        self.assertEqual(self.kovdan("/W", "out.txt"), (0, b""))
        self.assertEqual(self.kovdan("/R", "out.txt"), (0, b""))


class DestinationTest(WineTestCase):
    """The same bytes whatever standard output is."""

    def run_to_file(self, *arguments):
        with open(self.path("stdout"), "wb") as out:
            status, _ = self.kovdan(*arguments, stdout=out)
        return status, self.read_file("stdout")

    def test_to_a_file(self):
        self.assertEqual(self.run_to_file(), (0, USAGE))
        self.assertEqual(self.run_to_file("/x"), (2, BAD_OPTION))
        self.put_clipboard(b"clip\r\n\x82\xa0\x1a")
        self.assertEqual(self.run_to_file("/W"), (0, b"clip\r\n\x82\xa0\x1a"))

    def test_to_a_pipe(self):
        self.put_clipboard(b"clip\r\n\x82\xa0\x1a")
        self.assertEqual(self.kovdan("/W"), (0, b"clip\r\n\x82\xa0\x1a"))

    def test_to_a_null_device(self):
        null = self.device("null")
        for arguments, status in [((), 0), (("/x",), 2)]:
            with self.subTest(arguments=arguments):
                with open(null, "wb") as out:
                    self.assertEqual(self.kovdan(*arguments, stdout=out)[0], status)

    # Descriptors open only for reading stand for a standard output that
    # refuses every write (wine puts a handle of its own on a closed
    # descriptor, so that case cannot be made here).
    def assert_statuses_on_read_only_output(self, target, cases):
        self.put_clipboard(b"clip")
        for arguments, expected in cases:
            with self.subTest(arguments=arguments):
                with open(target, "rb") as out:
                    status, _ = self.kovdan(*arguments, stdout=out)
                self.assertEqual(status, expected)

    def test_console_like_device_that_refuses_writes(self):
        # Written at each line's end, so the message fails and then the
        # report: exit status 1.
        self.assert_statuses_on_read_only_output(self.device("null"),
                                                 [((), 1), (("/x",), 1), (("/W",), 1)])

    def test_disk_file_that_refuses_writes(self):
        # Written only when the process ends, where a failure goes
        # unreported: the status stays the run's own.
        target = self.write_file("read-only-stdout", b"before")
        self.assert_statuses_on_read_only_output(target, [((), 0), (("/x",), 2), (("/W",), 2)])
        self.assertEqual(self.read_file("read-only-stdout"), b"before")


class ExceptionReportTest(WineTestCase):
    def test_clipboard_refusal_in_r_is_reported(self):
        self.write_file("in.txt", b"new text")
        self.put_clipboard(b"before")
        with self.clipboard_held_open():
            status, output = self.kovdan("/R", "in.txt")
        self.assertEqual(status, 1)
        first, second = output.split(b"\n", 1)
        self.assertRegex(first + b"\n", REPORT_FIRST_LINE)
        self.assertEqual(second, ACCESS_DENIED_LINE)
        self.assertEqual(self.clipboard_block(), b"before\0")


if __name__ == "__main__":
    unittest.main()
