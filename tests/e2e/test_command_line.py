"""The built program's answers to what users type: usage, help, version,
bad options, the standard streams, an empty clipboard. Exact bytes and exit
statuses."""

import os
import re
import unicodedata
import unittest

from kovdan_e2e import (CLOSED, ENGLISH_USAGE, USAGE, KovdanTestCase, bad_option, cannot_read,
                        cannot_write, exception_report, no_text)


# What --help must name: every option, in each of its forms.
HELP_OPTIONS = {"/W", "-W", "/w", "-w", "/R", "-R", "/r", "-r", "-p", "--primary", "--", "-h",
                "--help", "--version"}


def columns(line):
    """The columns a terminal gives the line: two for a wide character."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)


class CommandLineTest(KovdanTestCase):
    def test_runs_that_print_the_usage_text(self):
        for args in [(), ("",), ("", "")]:
            with self.subTest(args=args):
                self.assertEqual(self.kovdan(*args), (0, ENGLISH_USAGE, b""))

    def test_usage_text_follows_the_language(self):
        for language, usage in [("C", ENGLISH_USAGE), ("C.UTF-8", ENGLISH_USAGE),
                                ("ja_JP.UTF-8", USAGE)]:
            with self.subTest(language):
                self.env["LC_ALL"] = language
                self.assertEqual(self.kovdan(), (0, usage, b""))

    def test_help_names_every_option_within_80_columns_in_either_language(self):
        for language, heading in [("C", "Usage: kovdan /W [FILE]"),
                                  ("ja_JP.UTF-8", "使い方: kovdan /W [FILE]")]:
            self.env["LC_ALL"] = language
            for args in [("--help",), ("-h",), ("", "--help")]:
                with self.subTest(language=language, args=args):
                    status, output, errors = self.kovdan(*args)
                    self.assertEqual((status, errors), (0, b""))
                    help_text = output.decode()
                    self.assertTrue(help_text.startswith(heading), help_text)
                    named = set(re.findall(r"(?<![\w-])(--?[A-Za-z]+|/[WRwr]|--)(?![\w/])", help_text))
                    self.assertLessEqual(HELP_OPTIONS, named)
                    for line in help_text.splitlines():
                        self.assertLessEqual(columns(line), 80, line)

    def test_version_is_one_line_with_the_version_of_the_usage_text(self):
        status, output, errors = self.kovdan("--version")
        self.assertEqual((status, errors), (0, b""))
        version = re.fullmatch(rb"kovdan ([0-9][0-9a-z.]*)\n", output)
        self.assertIsNotNone(version, output)
        shown = re.search(rb"-  v(\S+)  by", ENGLISH_USAGE).group(1)
        self.assertEqual(version.group(1).replace(b".", b""), shown)

    def test_malformed_options_touch_nothing(self):
        target = self.write_file("keep.txt", b"kept")
        self.put_clipboard(b"clip")
        # On POSIX "/" and "/WX" are names, not options: only two bytes make one.
        # The message names the first argument that is no option of the run.
        for args, wrong in [(("/x",), "/x"), (("//",), "//"), (("-X",), "-X"),
                            (("--all",), "--all"), (("-WX",), "-WX"),
                            (("/R", target, "-Q"), "-Q"), (("--help", target), "--help"),
                            (("-R", target, "--version"), "--version"), (("-h", "-W"), "-h")]:
            with self.subTest(args=args):
                self.assertEqual(self.kovdan(*args), (2, b"", bad_option(wrong)))
                self.assertEqual(self.read_file("keep.txt"), b"kept")
                self.assertEqual(self.clipboard_block(), b"clip\0")

    def test_empty_clipboard_is_a_clipboard_error(self):
        for args in [("-W",), ("/W",), ("/w",)]:
            with self.subTest(args=args):
                self.assertEqual(self.kovdan(*args), (2, b"", no_text("it is empty")))

    def test_closed_standard_output_fails_the_usage_text_alone(self):
        self.assertEqual(self.kovdan(stdout=CLOSED),
                         (1, None, exception_report("EInOutError", "File not open")))
        # Messages go to standard error, which is open.
        self.assertEqual(self.kovdan("/x", stdout=CLOSED), (2, None, bad_option("/x")))

    def test_standard_output_that_fails(self):
        self.put_clipboard(b"clip")
        with open(self.device("full"), "wb") as full:
            self.assertEqual(self.kovdan(stdout=full),
                             (1, None, exception_report("EInOutError", "No space left on device")))
            self.assertEqual(self.kovdan("/W", stdout=full),
                             (2, None, cannot_write(None, "No space left on device")))
            self.assertEqual(self.kovdan("/R", "missing.txt", stdout=full),
                             (2, None, cannot_read("missing.txt", "No such file or directory")))
            self.assertEqual(self.kovdan("/x", stdout=full), (2, None, bad_option("/x")))

    def test_hyphen_is_standard_input_for_r_and_standard_output_for_w(self):
        self.assertEqual(self.kovdan("/R", "-", stdin=b"piped\r\n\x1a"), (0, b"", b""))
        self.assertEqual(self.kovdan("-W", "-"), (0, b"piped\r\n", b""))
        self.assertFalse(os.path.exists(self.path("-")))
        with open(self.write_file("redirected.txt", b"from a file"), "rb") as redirected:
            self.assertEqual(self.kovdan("-", "-r", stdin=redirected), (0, b"", b""))
        self.assertEqual(self.kovdan("/W"), (0, b"from a file", b""))

    def test_double_hyphen_ends_the_options(self):
        self.put_clipboard(b"clip")
        self.assertEqual(self.kovdan("/W", "--", "-notes.txt"), (0, b"", b""))
        self.assertEqual(self.kovdan("--", "--help"), (0, b"", b""))
        self.assertEqual(self.read_file("-notes.txt"), b"clip")
        self.assertEqual(self.read_file("--help"), b"clip")
        # "-" stays standard input after "--", as in other tools.
        self.assertEqual(self.kovdan("/R", "--", "-", stdin=b"after"), (0, b"", b""))
        self.assertEqual(self.kovdan("/W", "--"), (0, b"after", b""))

    def test_options_and_names_in_any_order(self):
        self.put_clipboard(b"text")
        self.assertEqual(self.kovdan("out1.txt", "-W"), (0, b"", b""))
        # The last option and the last name count; what they replaced is named.
        self.assertEqual(self.kovdan("-R", "ignored", "-W", "out2.txt"),
                         (0, b"", b"kovdan: warning: ignored was left alone: only the last file "
                                  b"name counts\n"
                                  b"kovdan: warning: -R was overridden: only the last of /W and /R "
                                  b"counts\n"))
        self.assertEqual(self.read_file("out1.txt"), b"text")
        self.assertEqual(self.read_file("out2.txt"), b"text")


if __name__ == "__main__":
    unittest.main()
