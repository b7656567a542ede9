"""What goes wrong on a desktop, and what kovdan does then: no display, a
display that ends under a serving owner, a display that never answers, an
owner that never answers, sends without end or only drips, one that has
only an image, and requestors that stop half way through a large
transfer."""

import os
import signal
import socket
import subprocess
import time
import unittest

from kovdan_e2e import (Containing, cannot_open_clipboard, cannot_place, no_text,
                        stream_failure)
from x11_session import X11TestCase, helper, wait_for_exit
from sized_texts import MIB, first_difference, sized_text


# The reader's bounds: the whole transfer, connecting, and the text's size.
TRANSFER_TIMEOUT = 30
PROGRESS_TIMEOUT = 3
CONNECT_TIMEOUT = 5
MAX_TEXT = 2**31 - 1
# What a run may take beyond its deadline on a busy machine.
SLACK = 10
NO_ANSWER = "the program that holds the clipboard stopped answering"
PNG = b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR" + bytes(range(1, 200))


class FaultTest(X11TestCase):
    def place(self, data):
        source = self.write_file("placed", data)
        self.assertEqual(self.kovdan("/R", source), (0, b"", b""))

    def test_unreachable_display_is_a_clear_refusal(self):
        self.env["DISPLAY"] = self.display.unused_name()
        source = self.write_file("placed", b"text")
        reason = f"cannot open display {self.env['DISPLAY']}"
        self.assertEqual(self.kovdan("/R", source),
                         (1, b"", cannot_place(reason)))
        self.assertEqual(self.kovdan("/W", "out"), (2, b"", cannot_open_clipboard(reason)))

    def timed_kovdan(self, *args):
        """(exit status, output, errors, seconds, peak resident KiB) of one run."""
        started = time.monotonic()
        run = self.start_kovdan(*args)
        output = run.stdout.read()
        errors = run.stderr.read()
        _, status, usage = os.wait4(run.pid, 0)
        run.returncode = os.waitstatus_to_exitcode(status)
        return run.returncode, output, errors, time.monotonic() - started, usage.ru_maxrss

    def test_display_that_never_answers_is_given_up(self):
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        number = self.display.unused_name()[1:]
        listener.bind(f"\0/tmp/.X11-unix/X{number}")
        listener.listen(8)
        self.write_file("out", b"old")
        source = self.write_file("placed", b"text")
        for name, display in [("listener", f":{number}"), ("stopped server", self.display.name)]:
            with self.subTest(name):
                self.env["DISPLAY"] = display
                if name == "stopped server":
                    os.kill(self.display.server.pid, signal.SIGSTOP)
                    self.addCleanup(os.kill, self.display.server.pid, signal.SIGCONT)
                reason = f"cannot open display {display}: the display does not answer"
                status, output, errors, seconds, _ = self.timed_kovdan("/W", "out")
                self.assertEqual((status, output, errors), (2, b"", cannot_open_clipboard(reason)))
                self.assertLess(seconds, CONNECT_TIMEOUT + SLACK)
                self.assertEqual(self.read_file("out"), b"old")
                status, output, errors, seconds, _ = self.timed_kovdan("/R", source)
                self.assertEqual((status, output, errors),
                                 (1, b"", cannot_place(reason)))
                self.assertLess(seconds, CONNECT_TIMEOUT + SLACK)
        os.kill(self.display.server.pid, signal.SIGCONT)

    def test_owner_that_never_finishes_is_given_up_with_bounded_memory(self):
        # The largest text reaches the file's replacement: on a disk of the
        # test's own, so that the other tests' files still fit on the host's.
        self.small_disk("disk", MAX_TEXT + 64 * MIB)
        out = os.path.join("disk", "out")
        self.write_file(out, b"old")
        for manner in ["endless-incr", "drip"]:
            with self.subTest(manner):
                owner = self.start_peer(helper("test-owner"), manner)
                self.assertEqual(owner.stdout.readline(), b"owning\n")
                status, output, errors, seconds, peak_kib = self.timed_kovdan("/W", out)
                self.assertEqual((status, output, errors), (2, b"", stream_failure(out)))
                self.assertLess(seconds, TRANSFER_TIMEOUT + SLACK)
                # Room beyond the text for the program and a sanitizer's shadow.
                self.assertLess(peak_kib * 1024, MAX_TEXT + 512 * MIB)
                self.assertEqual(self.read_file(out), b"old")

    def test_owner_that_stops_part_way_leaves_what_came_on_standard_output(self):
        owner = self.start_peer(helper("test-owner"), "drip")
        self.assertEqual(owner.stdout.readline(), b"owning\n")
        started = time.monotonic()
        status, came, errors = self.kovdan("/W", timeout=TRANSFER_TIMEOUT + SLACK)
        self.assertLess(time.monotonic() - started, TRANSFER_TIMEOUT + SLACK)
        self.assertGreater(len(came), 0)
        self.assertEqual((status, errors), (2, stream_failure(None, NO_ANSWER, len(came))))
        self.assertEqual(came, b"x" * len(came))

    def test_owner_that_stops_part_way_keeps_the_old_file(self):
        # Three MiB reach the file's replacement before the owner falls silent.
        self.write_file("out", b"old")
        owner = self.start_peer(helper("test-owner"), "stopping-incr")
        self.assertEqual(owner.stdout.readline(), b"owning\n")
        before = sorted(os.listdir(self.dir))
        status, output, errors, seconds, _ = self.timed_kovdan("/W", "out")
        self.assertEqual((status, output, errors),
                         (2, b"", stream_failure("out", NO_ANSWER, 3 * MIB)))
        self.assertLess(seconds, PROGRESS_TIMEOUT + SLACK)
        self.assertEqual(self.read_file("out"), b"old")
        self.assertEqual(sorted(os.listdir(self.dir)), before)
        # The bytes that came stay written, and the message counts them.
        self.assertEqual(
            self.kovdan("/W", timeout=PROGRESS_TIMEOUT + SLACK),
            (2, b"x" * (3 * MIB),
             b"kovdan: cannot write the clipboard's text to standard output: "
             b"the program that holds the clipboard stopped answering after 3,145,728 bytes\n"))

    def test_owner_with_only_an_image_has_no_text(self):
        self.write_file("out", b"old")
        owners = {"test owner": [helper("test-owner"), "image", "image/png"],
                  "xclip": ["xclip", "-i", "-selection", "clipboard", "-t", "image/png"]}
        for name, command in owners.items():
            with self.subTest(name):
                owner = self.start_peer(*command, stdin=subprocess.PIPE)
                owner.stdin.write(PNG)
                owner.stdin.close()
                if name == "test owner":
                    self.assertEqual(owner.stdout.readline(), b"owning\n")
                else:
                    self.assertEqual(owner.wait(timeout=30), 0)
                self.assertEqual(self.kovdan("/W", "out"),
                                 (2, b"", no_text("it holds only image/png")))
                self.assertEqual(self.read_file("out"), b"old")

    def test_owner_that_sends_text_in_format_32_says_so(self):
        # Its text types come in 32-bit units, at once or by INCR: no text,
        # and the reason names the type that came so.
        self.write_file("out", b"old")
        reason = "the program that holds it sends UTF8_STRING in the wrong format"
        for manner, said in [("wide", no_text(reason)),
                             ("wide-incr", cannot_open_clipboard(reason))]:
            with self.subTest(manner):
                owner = self.start_peer(helper("test-owner"), manner, stdin=subprocess.PIPE)
                owner.stdin.write(b"in 32-bit units!")
                owner.stdin.close()
                self.assertEqual(owner.stdout.readline(), b"owning\n")
                self.assertEqual(self.kovdan("/W", "out"), (2, b"", said))
                self.assertEqual(self.read_file("out"), b"old")

    def test_owner_ends_with_its_display(self):
        self.place(b"text")
        owner = self.only_owner()
        self.display.stop()
        self.assertTrue(wait_for_exit(owner), "the owner outlived its display")

    def test_owner_that_stops_answering_gives_no_text(self):
        # Unanswered, the list of types shows no text; a text that never
        # comes is a failed read.
        for manner, said in [("silent", no_text(Containing("stopped answering"))),
                             ("stalled-incr", cannot_open_clipboard())]:
            with self.subTest(manner):
                owner = self.start_peer(helper("test-owner"), manner)
                self.assertEqual(owner.stdout.readline(), b"owning\n")
                self.assertEqual(self.kovdan("/W", "out", timeout=30), (2, b"", said))
                self.assertIsNone(owner.poll(), "the owner was expected to hold on")

    def start_paused_requestor(self):
        """A requestor that stops after the first INCR chunk until told to go on."""
        output = open(self.path("paused-output"), "wb")
        self.addCleanup(output.close)
        paused = self.start_peer(helper("selection-requestor"), "--pause", "UTF8_STRING",
                                 stdin=subprocess.PIPE, stdout=output)
        self.assertEqual(paused.stderr.readline(), b"incr\n")
        self.assertEqual(paused.stderr.readline(), b"paused\n")
        return paused

    def test_stopped_requestor_blocks_no_other(self):
        data = sized_text(16 * MIB + 1)
        self.place(data)
        self.start_paused_requestor()
        done = self.run_peer("xclip", "-o", "-selection", "clipboard")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIsNone(first_difference(done.stdout, data))
        self.assertEqual(self.kovdan("/W", "out"), (0, b"", b""))
        self.assertIsNone(first_difference(self.read_file("out"), data))

    def test_transfer_under_way_ends_after_the_selection_is_lost(self):
        data = sized_text(16 * MIB + 1)
        self.place(data)
        owner = self.only_owner()
        paused = self.start_paused_requestor()
        self.xclip_owns(b"new")
        paused.stdin.write(b"go on\n")
        paused.stdin.close()
        self.assertEqual(paused.wait(timeout=60), 0)
        self.assertIsNone(first_difference(self.read_file("paused-output"), data))
        self.assertTrue(wait_for_exit(owner), "the owner kept running after its last transfer")
        self.assertEqual(self.kovdan("/W"), (0, b"new", b""))


if __name__ == "__main__":
    unittest.main()
