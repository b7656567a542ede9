"""kovdan on ext-data-control, against the tests' own compositor, which also
plays the other programs: a source that never writes, an offer without
text, readers that take their time or stop half way."""

import os
import time
import unittest

from kovdan_e2e import (Containing, cannot_open_clipboard, cannot_place, no_text,
                        stream_failure)
from processes import wait_for_exit
from sized_texts import MIB, sized_text
from wayland_session import TestCompositor, WaylandTestCase

TEXT_TYPES = ["text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT", "STRING"]
# A reader that stops is given up this long after its last progress, with
# room for a slow machine.
GIVE_UP = 3 + 5
STOPPED = "the program that holds the clipboard stopped sending its text"


class ExtDataControlTest(WaylandTestCase):
    def setUp(self):
        super().setUp()
        self.compositor = self.start_compositor(TestCompositor)

    def offer(self, types, text, writing=""):
        """The compositor's own selection; text None never writes. writing
        "once" sends the text with a single write()."""
        source = "-" if text is None else self.write_file("offered", text)
        self.compositor.command(f"offer {','.join(types) or '-'} {source} {writing}".rstrip())
        self.compositor.expect("offered")

    def place(self, data):
        source = self.write_file("placed", data)
        self.assertEqual(self.kovdan("/R", source), (0, b"", b""))
        self.assertEqual(self.compositor.expect("selection"), TEXT_TYPES)

    def test_placed_text_is_offered_under_every_text_type(self):
        self.place(b"one\r\ntwo")
        for type_ in TEXT_TYPES:
            with self.subTest(type_):
                self.compositor.command(f"read {type_} {self.path('out')} -1")
                self.assertEqual(self.compositor.expect("read"), ["8"])
                self.assertEqual(self.read_file("out"), b"one\r\ntwo")

    def test_a_reader_on_a_socket_gets_the_text_too(self):
        # Pipes take the text's pages by reference; anything else is written.
        data = sized_text(MIB + 1)
        self.place(data)
        self.compositor.command(f"read-socket UTF8_STRING {self.path('out')} -1")
        self.assertEqual(self.compositor.expect("read"), [str(len(data))])
        self.assertSameBytes(self.read_file("out"), data)

    def test_reading_asks_for_the_first_text_type_of_the_list(self):
        cases = [
            (TEXT_TYPES, "text/plain;charset=utf-8"),
            (["STRING", "TEXT", "text/plain", "UTF8_STRING"], "UTF8_STRING"),
            (["image/png", "STRING", "text/plain"], "text/plain"),
            (["text/html", "STRING"], "STRING"),
        ]
        for types, asked in cases:
            with self.subTest(types):
                self.offer(types, b"caf\xc3\xa9\n")
                self.assertEqual(self.kovdan("/W"), (0, b"caf\xc3\xa9\n", b""))
                self.assertEqual(self.compositor.expect("receive"), [asked])

    def test_a_source_that_writes_more_than_the_pipe_holds_is_read_whole(self):
        # The pipe holds 1 MiB. A source given a non-blocking write end
        # stops where it is full: one write() as Qt sends, or a loop that
        # ends at its first failed write.
        data = sized_text(32 * MIB + 3, seed=5)
        for name, writing in (("one_write", "once"), ("loop", "")):
            with self.subTest(name):
                self.offer(["text/plain;charset=utf-8"], data, writing)
                self.assertEqual(self.kovdan("/W", "out"), (0, b"", b""))
                self.compositor.expect("receive")
                self.assertSameBytes(self.read_file("out"), data)

    def test_an_offer_without_a_text_type_is_no_text(self):
        for types, reason in ((["image/png", "text/html"], "it holds only image/png, text/html"),
                              ([], "it is empty")):
            with self.subTest(types):
                self.offer(types, b"<b>not text</b>")
                self.write_file("out", b"kept")
                self.assertEqual(self.kovdan("/W", "out"), (2, b"", no_text(reason)))
                self.assertEqual(self.read_file("out"), b"kept")
                self.assertIsNone(self.compositor.report(timeout=0.2), "kovdan asked for a type")

    def test_an_empty_clipboard_is_no_text(self):
        self.compositor.command("clear")
        self.compositor.expect("offered")
        self.assertEqual(self.kovdan("/W"), (2, b"", no_text("it is empty")))

    def test_a_source_that_never_writes_is_given_up(self):
        self.offer(["text/plain"], None)
        self.write_file("out", b"kept")
        for target in ((), ("out",)):
            with self.subTest(target):
                started = time.monotonic()
                self.assertEqual(self.kovdan("/W", *target), (2, b"", cannot_open_clipboard()))
                self.assertLess(time.monotonic() - started, GIVE_UP)
                self.assertEqual(self.read_file("out"), b"kept")

    def test_a_source_that_stops_part_way_keeps_the_old_file(self):
        # More than the pipe and the first windows hold reaches the file's
        # replacement before the source falls silent.
        data = sized_text(4 * MIB + 5, seed=6)
        self.offer(["text/plain"], data, "stall")
        self.write_file("out", b"kept")
        before = sorted(os.listdir(self.dir))
        started = time.monotonic()
        self.assertEqual(self.kovdan("/W", "out"), (2, b"", stream_failure("out", STOPPED)))
        self.assertLess(time.monotonic() - started, GIVE_UP)
        self.assertEqual(self.read_file("out"), b"kept")
        self.assertEqual(sorted(os.listdir(self.dir)), before)
        status, output, errors = self.kovdan("/W")
        self.assertEqual((status, errors), (2, stream_failure(None, STOPPED, len(output))))
        self.assertSameBytes(output, data)

    def test_a_reader_that_stops_holds_up_no_other(self):
        data = sized_text(8 * MIB)
        self.place(data)
        owner = self.only_owner()
        self.compositor.command(f"read STRING {self.path('stopped')} {64 * 1024}")
        self.compositor.command(f"read UTF8_STRING {self.path('whole')} -1")
        reports = sorted(tuple(self.compositor.report()) for _ in range(2))
        self.assertEqual(reports, [("read", str(len(data))), ("stalled", str(64 * 1024))])
        self.assertSameBytes(self.read_file("whole"), data)
        # Another program takes the clipboard: the owner ends once it has
        # given up the reader that stopped.
        self.offer(["text/plain"], b"theirs")
        self.assertTrue(wait_for_exit(owner, timeout=GIVE_UP), "the owner kept running")

    def test_owner_serves_readers_side_by_side_until_the_clipboard_is_taken(self):
        self.place(b"shared")
        owner = self.only_owner()
        for name in ("first", "second", "third"):
            self.compositor.command(f"read TEXT {self.path(name)} -1")
        self.assertEqual([self.compositor.report() for _ in range(3)], [["read", "6"]] * 3)
        self.compositor.command("clear")
        self.compositor.expect("offered")
        self.assertTrue(wait_for_exit(owner), "the owner kept running")


class SelectionTakenTest(WaylandTestCase):
    """A copy has been made once the compositor took it, even when another
    replaces it before kovdan hears back; only one it refused failed."""

    def test_a_copy_replaced_at_once_succeeds_and_its_owner_ends(self):
        compositor = self.start_compositor(TestCompositor, "--replace-selection")
        self.assertEqual(self.kovdan("/R", self.write_file("placed", b"text")), (0, b"", b""))
        self.assertEqual(compositor.expect("selection"), TEXT_TYPES)
        compositor.expect("cleared")
        deadline = time.monotonic() + GIVE_UP
        while self.owners() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.owners(), [], "the replaced owner kept running")
        self.assertIsNone(self.clipboard_block(), "the text went to the store")

    def test_a_copy_the_compositor_refuses_fails(self):
        compositor = self.start_compositor(TestCompositor, "--refuse-selection")
        self.assertEqual(self.kovdan("/R", self.write_file("placed", b"text")),
                         (1, b"", cannot_place(Containing("did not take the text"))))
        compositor.expect("refused")
        self.assertEqual(self.owners(), [])


class NoDataControlTest(WaylandTestCase):
    """A compositor that offers no data-control (such as GNOME's), or no
    seat, and no DISPLAY: no clipboard, and never the store."""

    def test_no_clipboard_is_reported(self):
        for options in (["--no-data-control"], ["--no-seat"]):
            with self.subTest(options):
                self.start_compositor(TestCompositor, *options, name="compositor" + options[0])
                self.write_file("out", b"kept")
                self.assertEqual(self.kovdan("/W", "out"), (2, b"", cannot_open_clipboard()))
                self.assertEqual(self.read_file("out"), b"kept")
                self.assertEqual(self.kovdan("/R", self.write_file("placed", b"text")),
                                 (1, b"", cannot_place()))
                self.assertIsNone(self.clipboard_block(), "the text went to the store")
                self.assertEqual(self.owners(), [])


if __name__ == "__main__":
    unittest.main()
