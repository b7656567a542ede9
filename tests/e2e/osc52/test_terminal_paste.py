"""Over SSH, /W asks the controlling terminal for its clipboard's text and
writes the answer as it arrives; where the terminal does not answer, the
headless store's text is written. Each terminal here is the test's own pty,
answering as a terminal emulator would."""

import base64
import signal
import statistics
import time
import unittest

from kovdan_e2e import no_text, stream_failure, written_nul_warning
from terminal_session import (ATTRIBUTES, PRIMARY_QUERY, QUERY, Answer, TerminalTestCase,
                              osc52_reply, screen_wrapped)

# What the store holds for the runs that fall back to it.
STORED = b"the store's text\n"
KEPT = b"the old file\n"
# How long a terminal has to begin its answer, and room for a slow machine.
ANSWER_BOUND = 1.0
SLOW_MACHINE = 2.0
SIXTEEN_MIB = bytes(range(1, 256)) * (16 * 1024 * 1024 // 255) + b"end"
JAPANESE_CRLF = "テキスト\r\n日本語の行\r\n".encode()


def in_pieces(data, size):
    return [data[at:at + size] for at in range(0, len(data), size)]


class TerminalPasteTest(TerminalTestCase):

    def setUp(self):
        super().setUp()
        self.env["SSH_CONNECTION"] = "10.0.0.2 52000 10.0.0.1 22"
        self.write_file("out.txt", KEPT)

    def paste(self, answer, *args, env=None):
        """kovdan /W out.txt (or args) on a terminal that answers so; gives
        (status, stdout, stderr, what the terminal received)."""
        return self.run_on_terminal(self.command(*(args or ("/W", "out.txt"))),
                                    self.env if env is None else env, answer=answer)

    def test_the_terminals_text_is_written_as_it_came(self):
        # name -> text, the terminal's answer in pieces
        cases = {
            "one_byte_in_one_piece": (b"x", [osc52_reply(b"x")]),
            "crlf_japanese_ended_by_st": (JAPANESE_CRLF,
                                          [osc52_reply(JAPANESE_CRLF, end=b"\x1b\\")]),
            "in_pieces_of_three_bytes": (JAPANESE_CRLF, in_pieces(osc52_reply(JAPANESE_CRLF), 3)),
            "in_pieces_ended_by_st": (b"abc" * 50, in_pieces(osc52_reply(b"abc" * 50,
                                                                         end=b"\x1b\\"), 7)),
            "attributes_after_the_reply": (b"tmux\r\n", [osc52_reply(b"tmux\r\n",
                                                                     attributes_inside=False)]),
            "empty_selection_field": (b"from tmux", [osc52_reply(b"from tmux", target=b"")]),
            "keys_typed_before_the_reply": (b"typed around", [
                b"ls -l\r", b"\x1b[A", b"\x1bOP", b"\x1b]11;rgb:0/0/0\x07",
                osc52_reply(b"typed around")]),
            "sixteen_mib": (SIXTEEN_MIB, [osc52_reply(SIXTEEN_MIB)]),
        }
        for name, (text, pieces) in cases.items():
            with self.subTest(name):
                self.put_clipboard(STORED)
                status, output, errors, received = self.paste(Answer(*pieces))
                self.assertEqual((status, output, errors, received), (0, b"", b"", QUERY))
                self.assertEqual(self.read_file("out.txt"), text)

    def test_a_nul_ends_the_text_with_a_warning(self):
        self.put_clipboard(STORED)
        status, output, errors, received = self.paste(Answer(osc52_reply(b"before\0after")))
        self.assertEqual((status, output, errors, received),
                         (0, b"", written_nul_warning(b"before\0after"), QUERY))
        self.assertEqual(self.read_file("out.txt"), b"before")

    def test_standard_output_and_the_primary_selection(self):
        text = "選択\r\n".encode()
        status, output, errors, received = self.paste(
            Answer(osc52_reply(text, target=b"p"), question=PRIMARY_QUERY), "-p", "/W")
        self.assertEqual((status, output, errors, received), (0, text, b"", PRIMARY_QUERY))

    def test_inside_screen_the_question_goes_to_the_outer_terminal(self):
        env = dict(self.env, STY="1234.pts-7.host")
        wrapped = screen_wrapped(QUERY)
        status, output, errors, received = self.paste(
            Answer(osc52_reply(b"outer"), question=wrapped), "/W", env=env)
        self.assertEqual((status, output, errors, received), (0, b"outer", b"", wrapped))

    def test_an_answer_without_text_leaves_the_file_as_it_was(self):
        long_text = base64.b64encode(b"l" * 300000)
        # name -> the answer, the message
        cases = {
            "empty": ([osc52_reply(b"")], no_text("it is empty")),
            "not_base64": ([b"\x1b]52;c;" + ATTRIBUTES + b"not base64!\x07"],
                           no_text("the terminal's answer is no base64")),
            "cut_group": ([b"\x1b]52;c;" + ATTRIBUTES + b"YWJjZ\x07"],
                          no_text("the terminal's answer is no base64")),
            "no_base64_part_way": ([b"\x1b]52;c;" + ATTRIBUTES + long_text + b"*\x07"],
                                   stream_failure("out.txt", "the terminal's answer is no base64",
                                                  None)),
        }
        for name, (pieces, message) in cases.items():
            with self.subTest(name):
                self.put_clipboard(STORED)
                status, output, errors, received = self.paste(Answer(*pieces))
                self.assertEqual((status, output, errors, received), (2, b"", message, QUERY))
                self.assertEqual(self.read_file("out.txt"), KEPT)

    def run_timed(self, answer):
        """The run and how long it took from the question's arrival on."""
        outcome = self.paste(answer, "/W")
        return outcome, time.monotonic() - answer.asked_at

    def test_a_terminal_that_answers_only_the_attributes_gives_the_store_at_once(self):
        self.put_clipboard(STORED)
        times = []
        for _ in range(5):
            outcome, taken = self.run_timed(Answer(ATTRIBUTES))
            self.assertEqual(outcome, (0, STORED, b"", QUERY))
            times.append(taken)
        self.assertLess(statistics.median(times), 0.1, times)

    def test_a_silent_terminal_gives_the_store_within_the_bound(self):
        self.put_clipboard(STORED)
        outcome, taken = self.run_timed(Answer())
        self.assertEqual(outcome, (0, STORED, b"", QUERY))
        self.assertLess(taken, ANSWER_BOUND + SLOW_MACHINE)

    def test_without_either_text_the_message_says_so(self):
        self.assertEqual(self.paste(Answer(ATTRIBUTES)),
                         (2, b"", no_text("the terminal did not answer and the store holds no "
                                          "text"), QUERY))
        self.assertEqual(self.read_file("out.txt"), KEPT)

    def test_without_a_controlling_terminal_the_store_answers(self):
        self.put_clipboard(STORED)
        self.assertEqual(self.on_terminal("/W", controlling=False, stdin=None),
                         (0, STORED, b"", b""))

    def test_the_terminals_modes_are_as_before_on_every_way_out(self):
        def after_the_reply_began(process, master):
            deadline = time.monotonic() + 30
            while answer.sent_at is None and time.monotonic() < deadline:
                time.sleep(0.01)
            time.sleep(0.2)
            process.send_signal(signal.SIGTERM)

        # name -> answer, what acts on the run, its status, the file after it
        cases = {
            "text": (Answer(osc52_reply(b"text")), None, 0, b"text"),
            "attributes_only": (Answer(ATTRIBUTES), None, 0, STORED),
            "silent": (Answer(), None, 0, STORED),
            "not_base64": (Answer(b"\x1b]52;c;" + ATTRIBUTES + b"@@@\x07"), None, 2, KEPT),
            "sigterm_inside_the_reply": (Answer(b"\x1b]52;c;" + ATTRIBUTES + b"c2lnbmFs"),
                                         after_the_reply_began, -signal.SIGTERM, KEPT),
        }
        self.put_clipboard(STORED)
        for name, (answer, started, expected, written) in cases.items():
            with self.subTest(name):
                self.write_file("out.txt", KEPT)
                modes = {}
                status, _, _, _ = self.run_on_terminal(self.command("/W", "out.txt"), self.env,
                                                       answer=answer, started=started,
                                                       modes=modes)
                self.assertEqual(status, expected)
                self.assertEqual(modes["after"], modes["before"])
                self.assertEqual(self.read_file("out.txt"), written)

if __name__ == "__main__":
    unittest.main()
