"""Which clipboard a run uses, chosen from the environment: a table of the
display variables and the clipboard that a text placed by /R reaches."""

import unittest

from kovdan_e2e import CLIPBOARD_ERROR
from x11_session import X11TestCase, unused_display

# Stand-ins for display names known only once the test runs.
LIVE = "the test's own display"
UNREACHABLE = "a display that no server answers"
SSH = "192.0.2.1 50000 192.0.2.2 22"

# name, the variables of the run (None: unset), the clipboard it uses (None:
# the run is refused)
CHOICES = [
    ("DISPLAY unset", {"DISPLAY": None}, "store"),
    ("DISPLAY empty", {"DISPLAY": ""}, "store"),
    ("DISPLAY set", {"DISPLAY": LIVE}, "x11"),
    ("DISPLAY names no server", {"DISPLAY": UNREACHABLE}, None),
    # Over SSH the store also sends the text to the terminal; the runs here
    # have none.
    ("SSH without DISPLAY", {"DISPLAY": None, "SSH_CONNECTION": SSH}, "store"),
    ("SSH with DISPLAY", {"DISPLAY": LIVE, "SSH_CONNECTION": SSH}, "x11"),
]


class BackendChoiceTest(X11TestCase):
    def clipboards(self):
        """The text each clipboard holds, or None."""
        block = self.clipboard_block()
        x11 = self.run_peer("xclip", "-o", "-selection", "clipboard")
        return {
            "store": None if block is None else block[:-1],
            "x11": x11.stdout if x11.returncode == 0 else None,
        }

    def environment(self, variables):
        names = {LIVE: self.display.name, UNREACHABLE: unused_display()}
        env = dict(self.env)
        for variable, value in variables.items():
            if value is None:
                env.pop(variable, None)
            else:
                env[variable] = names.get(value, value)
        return env

    def test_display_variables_choose_the_clipboard(self):
        desktop = self.env
        for name, variables, chosen in CHOICES:
            with self.subTest(name):
                text = f"placed with {name}".encode()
                source = self.write_file("placed", text)
                self.env = self.environment(variables)
                try:
                    placed = self.kovdan("/R", source)
                    written = self.kovdan("/W")
                finally:
                    self.env = desktop
                if chosen is None:
                    self.assertEqual(placed[0], 1)
                    self.assertIn(b"cannot open display", placed[1])
                    self.assertEqual(written, (2, CLIPBOARD_ERROR))
                else:
                    self.assertEqual((placed, written), ((0, b""), (0, text)))
                held = self.clipboards()
                self.assertEqual([clipboard for clipboard, found in held.items() if found == text],
                                 [] if chosen is None else [chosen], held)


if __name__ == "__main__":
    unittest.main()
