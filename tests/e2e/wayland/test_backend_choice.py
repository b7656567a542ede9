"""Which clipboard a run uses, chosen from the environment: a table of the
display variables and the clipboard that a text placed by /R reaches."""

import socket
import subprocess
import unittest

from kovdan_e2e import Containing, cannot_open_clipboard, cannot_place, needs_desktops
from processes import TIMEOUT
from wayland_session import TestCompositor, WaylandTestCase
from x11_session import start_display

# Stand-ins for display names known only once the test runs.
X_LIVE = "the test's own X display"
X_UNREACHABLE = "an X display that no server answers"
WL_LIVE = "the test's own compositor, with data-control"
WL_BARE = "a compositor without data-control, as GNOME's"
WL_UNREACHABLE = "a Wayland socket that no compositor listens on"
SSH = "192.0.2.1 50000 192.0.2.2 22"

# name, the variables of the run (None: unset), the clipboard it uses, or
# for a run that is refused the words its report carries
CHOICES = [
    ("nothing set", {"WAYLAND_DISPLAY": None, "DISPLAY": None}, "store"),
    ("both empty", {"WAYLAND_DISPLAY": "", "DISPLAY": ""}, "store"),
    ("WAYLAND_DISPLAY empty", {"WAYLAND_DISPLAY": "", "DISPLAY": None}, "store"),
    ("DISPLAY set", {"WAYLAND_DISPLAY": None, "DISPLAY": X_LIVE}, "x11"),
    ("DISPLAY set, WAYLAND_DISPLAY empty", {"WAYLAND_DISPLAY": "", "DISPLAY": X_LIVE}, "x11"),
    ("DISPLAY names no server", {"WAYLAND_DISPLAY": None, "DISPLAY": X_UNREACHABLE},
     b"cannot open display"),
    ("WAYLAND_DISPLAY set", {"WAYLAND_DISPLAY": WL_LIVE, "DISPLAY": None}, "wayland"),
    ("both set", {"WAYLAND_DISPLAY": WL_LIVE, "DISPLAY": X_LIVE}, "wayland"),
    ("no data-control, DISPLAY set (XWayland)", {"WAYLAND_DISPLAY": WL_BARE, "DISPLAY": X_LIVE},
     "x11"),
    ("no data-control, no DISPLAY", {"WAYLAND_DISPLAY": WL_BARE, "DISPLAY": None},
     b"offers no data-control clipboard"),
    ("no data-control, DISPLAY empty", {"WAYLAND_DISPLAY": WL_BARE, "DISPLAY": ""},
     b"offers no data-control clipboard"),
    ("WAYLAND_DISPLAY names no compositor", {"WAYLAND_DISPLAY": WL_UNREACHABLE, "DISPLAY": None},
     b"cannot connect to Wayland display"),
    # Over SSH the store also sends the text to the terminal; the runs here
    # have none.
    ("SSH without a display", {"WAYLAND_DISPLAY": None, "DISPLAY": None, "SSH_CONNECTION": SSH},
     "store"),
    ("SSH with DISPLAY", {"WAYLAND_DISPLAY": None, "DISPLAY": X_LIVE, "SSH_CONNECTION": SSH},
     "x11"),
    ("SSH with WAYLAND_DISPLAY", {"WAYLAND_DISPLAY": WL_LIVE, "DISPLAY": None, "SSH_CONNECTION": SSH},
     "wayland"),
]


@needs_desktops("x11", "wayland")
class BackendChoiceTest(WaylandTestCase):
    def setUp(self):
        super().setUp()
        self.bare = self.start_compositor(TestCompositor, "--no-data-control", name="bare")
        self.compositor = self.start_compositor(TestCompositor)
        # Ended first, so that the compositors' cleanups find no X11 owner.
        self.display = start_display(self)
        self.addCleanup(self.display.stop)
        self.names = {X_LIVE: self.display.name, X_UNREACHABLE: self.display.unused_name(),
                      WL_LIVE: self.compositor.socket, WL_BARE: self.bare.socket,
                      WL_UNREACHABLE: self.path("no-compositor")}

    def clipboards(self):
        """The text each clipboard holds, or None."""
        block = self.clipboard_block()
        x11 = subprocess.run(["xclip", "-o", "-selection", "clipboard"], cwd=self.dir,
                             env=dict(self.env, DISPLAY=self.display.name),
                             input=b"", capture_output=True, timeout=TIMEOUT)
        self.compositor.command(f"read STRING {self.path('wayland')} -1")
        wayland = self.compositor.report()
        return {
            "store": None if block is None else block[:-1],
            "x11": x11.stdout if x11.returncode == 0 else None,
            "wayland": None if wayland == ["read", "-"] else self.read_file("wayland"),
        }

    def run_with(self, variables, source, pass_fds=()):
        desktop = self.env
        self.env = dict(desktop)
        for variable, value in variables.items():
            if value is None:
                self.env.pop(variable, None)
            else:
                self.env[variable] = self.names.get(value, value)
        try:
            return self.kovdan("/R", source, pass_fds=pass_fds), self.kovdan("/W")
        finally:
            self.env = desktop

    def check(self, text, placed, written, chosen):
        if isinstance(chosen, bytes):
            reason = Containing(chosen.decode())
            self.assertEqual(placed, (1, b"", cannot_place(reason)))
            self.assertEqual(written, (2, b"", cannot_open_clipboard(reason)))
        else:
            self.assertEqual((placed, written), ((0, b"", b""), (0, text, b"")))
        self.drain_selection_reports()
        held = self.clipboards()
        self.assertEqual([clipboard for clipboard, found in held.items() if found == text],
                         [] if isinstance(chosen, bytes) else [chosen], held)

    def drain_selection_reports(self):
        while self.compositor.report(timeout=0.1) is not None:
            pass

    def test_display_variables_choose_the_clipboard(self):
        for name, variables, chosen in CHOICES:
            with self.subTest(name):
                text = f"placed with {name}".encode()
                source = self.write_file("placed", text)
                placed, written = self.run_with(variables, source)
                self.check(text, placed, written, chosen)

    def test_a_connection_handed_over_in_wayland_socket(self):
        connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        connection.connect(self.compositor.socket)
        self.addCleanup(connection.close)
        text = b"placed through WAYLAND_SOCKET"
        source = self.write_file("placed", text)
        variables = {"WAYLAND_DISPLAY": None, "DISPLAY": None,
                     "WAYLAND_SOCKET": str(connection.fileno())}
        placed, _ = self.run_with(variables, source, pass_fds=[connection.fileno()])
        self.assertEqual(placed, (0, b"", b""))
        self.drain_selection_reports()
        self.assertEqual(self.clipboards()["wayland"], text)


if __name__ == "__main__":
    unittest.main()
