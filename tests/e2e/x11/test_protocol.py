"""The owner's side of the selection protocol, asked by a requestor of the
tests' own: the targets it offers, the bytes and types it answers with,
TIMESTAMP, MULTIPLE, what it refuses, and where INCR begins. And the
reader's fallback to the older text targets."""

import subprocess
import unittest

from kovdan_e2e import no_text
from x11_session import X11TestCase, helper
from sized_texts import MIB, sized_text

TEXT = "テキスト\r\nline\n".encode("cp932")
# Xvfb's largest request with BIG-REQUESTS, less the ChangeProperty header.
LARGEST_PROPERTY = 16777212 - 28


class ProtocolTest(X11TestCase):
    def place(self, data):
        source = self.write_file("placed", data)
        self.assertEqual(self.kovdan("/R", source), (0, b"", b""))

    def request(self, *arguments):
        """(exit status, standard output, lines on standard error)"""
        done = self.run_peer(helper("selection-requestor"), *arguments)
        return done.returncode, done.stdout, done.stderr.decode().splitlines()

    def test_targets_on_offer(self):
        self.place(TEXT)
        status, output, _ = self.request("TARGETS")
        self.assertEqual(status, 0)
        self.assertEqual(sorted(output.decode().split()),
                         sorted(["TARGETS", "TIMESTAMP", "MULTIPLE", "UTF8_STRING",
                                 "text/plain;charset=utf-8", "STRING", "TEXT"]))

    def test_text_targets_give_the_bytes_unconverted(self):
        self.place(TEXT)
        for target, type_name in [("UTF8_STRING", "UTF8_STRING"),
                                  ("text/plain;charset=utf-8", "text/plain;charset=utf-8"),
                                  ("STRING", "STRING"), ("TEXT", "UTF8_STRING")]:
            with self.subTest(target):
                self.assertEqual(self.request(target), (0, TEXT, [f"type={type_name}"]))

    def test_other_targets_and_stale_requests_are_refused(self):
        self.place(TEXT)
        for arguments in [("image/png",), ("LENGTH",), ("--time=1", "UTF8_STRING")]:
            with self.subTest(arguments):
                self.assertEqual(self.request(*arguments), (3, b"", ["refused"]))

    def test_timestamp_is_the_time_the_selection_was_taken(self):
        self.place(b"first")
        status, first, lines = self.request("TIMESTAMP")
        self.assertEqual((status, lines), (0, ["type=INTEGER"]))
        self.place(b"second")
        _, second, _ = self.request("TIMESTAMP")
        self.assertGreater(int(second), int(first))
        # The time of taking is no stale time: a request made at it is served.
        self.assertEqual(self.request(f"--time={int(second)}", "UTF8_STRING")[1], b"second")

    def test_multiple_converts_each_pair_on_its_own(self):
        self.place(TEXT)
        status, output, _ = self.request("UTF8_STRING", "image/png", "TARGETS", "STRING")
        self.assertEqual(status, 0)
        self.assertEqual(output.decode().splitlines(), [
            f"UTF8_STRING UTF8_STRING {len(TEXT)}",
            "image/png refused",
            "TARGETS ATOM 28",
            f"STRING STRING {len(TEXT)}",
        ])

    def test_multiple_with_texts_above_the_request_size(self):
        data = sized_text(LARGEST_PROPERTY + 1)
        self.place(data)
        status, output, _ = self.request("UTF8_STRING", "TEXT")
        self.assertEqual(status, 0)
        self.assertEqual(output.decode().splitlines(),
                         [f"UTF8_STRING UTF8_STRING {len(data)}", f"TEXT UTF8_STRING {len(data)}"])

    def test_incr_begins_above_the_largest_request(self):
        for size, by_incr in [(MIB, False), (LARGEST_PROPERTY, False), (LARGEST_PROPERTY + 1, True)]:
            with self.subTest(size):
                data = sized_text(size, seed=size)
                self.place(data)
                status, output, lines = self.request("UTF8_STRING")
                self.assertEqual(status, 0)
                self.assertEqual("incr" in lines, by_incr)
                self.assertTrue(output == data, "the text came back changed")

    def test_reader_falls_back_to_older_text_targets(self):
        for target in ["text/plain;charset=utf-8", "STRING"]:
            with self.subTest(target):
                owner = self.start_peer(helper("test-owner"), "only", target, stdin=subprocess.PIPE)
                owner.stdin.write(TEXT)
                owner.stdin.close()
                self.assertEqual(owner.stdout.readline(), b"owning\n")
                self.assertEqual(self.kovdan("/W"), (0, TEXT, b""))

    def test_reader_takes_no_text_from_an_owner_without_one(self):
        owner = self.start_peer(helper("test-owner"), "only", "image/png", stdin=subprocess.PIPE)
        owner.stdin.write(b"\x89PNG")
        owner.stdin.close()
        self.assertEqual(owner.stdout.readline(), b"owning\n")
        self.assertEqual(self.kovdan("/W"),
                         (2, b"", no_text("the program that holds it offers no text")))

if __name__ == "__main__":
    unittest.main()
