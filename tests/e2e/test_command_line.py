"""The built program's answers to what users type: usage, help, version,
bad options, the standard streams, an empty clipboard. Exact bytes and exit
statuses."""

import os
import re
import unittest

from kovdan_e2e import BAD_OPTION, CLIPBOARD_ERROR, CLOSED, USAGE, KovdanTestCase


class CommandLineTest(KovdanTestCase):
    def test_runs_that_print_the_usage_text(self):
        for args in [(), ("",), ("", ""), ("--help",), ("-h",), ("", "--help")]:
            with self.subTest(args=args):
                self.assertEqual(self.kovdan(*args), (0, USAGE))

    def test_version_is_one_line_with_the_version_of_the_usage_text(self):
        status, output = self.kovdan("--version")
        self.assertEqual(status, 0)
        version = re.fullmatch(rb"kovdan ([0-9][0-9a-z.]*)\n", output)
        self.assertIsNotNone(version, output)
        shown = re.search(rb"-  v(\S+)  by", USAGE).group(1)
        self.assertEqual(version.group(1).replace(b".", b""), shown)

    def test_malformed_options_touch_nothing(self):
        target = self.write_file("keep.txt", b"kept")
        self.put_clipboard(b"clip")
        # On POSIX "/" and "/WX" are names, not options: only two bytes make one.
        for args in [("/x",), ("//",), ("-X",), ("--all",), ("-WX",), ("/R", target, "-Q"),
                     ("--help", target), ("-R", target, "--version"), ("-h", "-W")]:
            with self.subTest(args=args):
                self.assertEqual(self.kovdan(*args), (2, BAD_OPTION))
                self.assertEqual(self.read_file("keep.txt"), b"kept")
                self.assertEqual(self.clipboard_block(), b"clip\0")

    def test_empty_clipboard_is_a_clipboard_error(self):
        for args in [("-W",), ("/W",), ("/w",)]:
            with self.subTest(args=args):
                self.assertEqual(self.kovdan(*args), (2, CLIPBOARD_ERROR))

    def test_closed_standard_output_ends_with_status_one(self):
        for args in [(), ("/x",)]:
            with self.subTest(args=args):
                self.assertEqual(self.kovdan(*args, stdout=CLOSED), (1, None))

    def test_standard_output_that_fails_ends_with_status_one(self):
        self.put_clipboard(b"clip")
        with open(self.device("full"), "wb") as full:
            for args in [("/W",), ("/R", "missing.txt"), ("/x",)]:
                with self.subTest(args=args):
                    self.assertEqual(self.kovdan(*args, stdout=full), (1, None))

    def test_hyphen_is_standard_input_for_r_and_standard_output_for_w(self):
        self.assertEqual(self.kovdan("/R", "-", stdin=b"piped\r\n\x1a"), (0, b""))
        self.assertEqual(self.kovdan("-W", "-"), (0, b"piped\r\n"))
        self.assertFalse(os.path.exists(self.path("-")))
        with open(self.write_file("redirected.txt", b"from a file"), "rb") as redirected:
            self.assertEqual(self.kovdan("-", "-r", stdin=redirected), (0, b""))
        self.assertEqual(self.kovdan("/W"), (0, b"from a file"))

    def test_double_hyphen_ends_the_options(self):
        self.put_clipboard(b"clip")
        self.assertEqual(self.kovdan("/W", "--", "-notes.txt"), (0, b""))
        self.assertEqual(self.kovdan("--", "--help"), (0, b""))
        self.assertEqual(self.read_file("-notes.txt"), b"clip")
        self.assertEqual(self.read_file("--help"), b"clip")
        # "-" stays standard input after "--", as in other tools.
        self.assertEqual(self.kovdan("/R", "--", "-", stdin=b"after"), (0, b""))
        self.assertEqual(self.kovdan("/W", "--"), (0, b"after"))

    def test_options_and_names_in_any_order(self):
        self.put_clipboard(b"text")
        self.assertEqual(self.kovdan("out1.txt", "-W"), (0, b""))
        self.assertEqual(self.kovdan("-R", "ignored", "-W", "out2.txt"), (0, b""))
        self.assertEqual(self.read_file("out1.txt"), b"text")
        self.assertEqual(self.read_file("out2.txt"), b"text")


if __name__ == "__main__":
    unittest.main()
