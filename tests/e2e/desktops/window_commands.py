"""The line protocol of the test windows. The test writes `copy PATH` (the
window copies the file's text, as a user copies in a text field) or `paste
TARGET PATH` (the window writes the raw bytes that the clipboard gives for
that type into PATH), or `copy-primary` and `paste-primary` for the primary
selection where the toolkit's window has one; the window answers each with
one line, and reports when it gains or loses the keyboard focus and each
key pressed in it."""

import os
import sys


def report(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Commands:
    """Runs the commands on standard input with a toolkit's clipboard, which
    has copy(text) and paste(target) -> bytes or None, and its primary
    selection, which has the same, where it is given."""

    def __init__(self, clipboard, primary=None):
        self.selections = {"": clipboard, "primary": primary}
        self.pending = b""

    def read(self):
        """Runs the complete lines that have arrived; False at the end of
        standard input."""
        piece = os.read(sys.stdin.fileno(), 4096)
        if not piece:
            return False
        self.pending += piece
        while b"\n" in self.pending:
            line, self.pending = self.pending.split(b"\n", 1)
            self.run(*line.decode().split(" "))
        return True

    def run(self, command, *args):
        verb, _, selection = command.partition("-")
        clipboard = self.selections.get(selection)
        if clipboard is None:
            report(f"unknown {command}")
        elif verb == "copy":
            with open(args[0], "rb") as f:
                clipboard.copy(f.read().decode())
            report("copied")
        elif verb == "paste":
            data = clipboard.paste(args[0])
            if data is None:
                report("nothing")
                return
            with open(args[1], "wb") as f:
                f.write(data)
            report(f"pasted {len(data)}")
        else:
            report(f"unknown {command}")
