"""The built program's answers to what users type: usage, bad options, an
empty clipboard. Exact bytes and exit statuses."""

import unittest

from kovdan_e2e import BAD_OPTION, CLIPBOARD_ERROR, CLOSED, USAGE, KovdanTestCase


class CommandLineTest(KovdanTestCase):
    def test_runs_that_print_the_usage_text(self):
        for args in [(), ("",), ("", "")]:
            with self.subTest(args=args):
                self.assertEqual(self.kovdan(*args), (0, USAGE))

    def test_malformed_options_touch_nothing(self):
        target = self.write_file("keep.txt", b"kept")
        self.put_clipboard(b"clip")
        # On POSIX "/" and "/WX" are names, not options: only two bytes make one.
        for args in [("/x",), ("//",), ("-X",), ("--help",), ("-",), ("-WX",),
                     ("/R", target, "-Q")]:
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

    def test_options_and_names_in_any_order(self):
        self.put_clipboard(b"text")
        self.assertEqual(self.kovdan("out1.txt", "-W"), (0, b""))
        self.assertEqual(self.kovdan("-R", "ignored", "-W", "out2.txt"), (0, b""))
        self.assertEqual(self.read_file("out1.txt"), b"text")
        self.assertEqual(self.read_file("out2.txt"), b"text")


if __name__ == "__main__":
    unittest.main()
