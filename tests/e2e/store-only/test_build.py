"""A program built without a desktop's clipboard, as a server's: it links
no desktop library, its store gives back what it was given, and a display
that the environment names is refused, never swapped for the store."""

import os
import subprocess
import unittest

import kovdan_e2e
from kovdan_e2e import ROUND_TRIPS, cannot_open_clipboard, cannot_place, nul_warning

# name, the variables of the run, why the clipboard cannot be opened
WITHOUT_X11 = "kovdan was built without the X11 clipboard"
WITHOUT_WAYLAND = "kovdan was built without the Wayland clipboard"
DISPLAYS = [
    ("DISPLAY", {"DISPLAY": ":0"}, WITHOUT_X11),
    ("WAYLAND_DISPLAY", {"WAYLAND_DISPLAY": "wayland-0"}, WITHOUT_WAYLAND),
    ("WAYLAND_SOCKET", {"WAYLAND_SOCKET": "3"}, WITHOUT_WAYLAND),
    # XWayland's DISPLAY is what the choice tries last.
    ("both", {"WAYLAND_DISPLAY": "wayland-0", "DISPLAY": ":0"}, WITHOUT_X11),
]


class StoreOnlyTest(kovdan_e2e.KovdanTestCase):

    def test_links_no_desktop_library(self):
        linked = subprocess.run(["ldd", kovdan_e2e.KOVDAN], capture_output=True, check=True,
                                timeout=60).stdout.decode()
        # ldd did list what the program links.
        self.assertIn("libc.so", linked)
        for library in ("libxcb", "libwayland", "libX11"):
            self.assertNotIn(library, linked)

    def test_round_trip_through_the_store(self):
        for name, (data, text) in ROUND_TRIPS.items():
            with self.subTest(name):
                source = self.write_file("in.txt", data)
                self.assertEqual(self.kovdan("/R", source), (0, b"", nul_warning(source, data)))
                self.assertEqual(self.kovdan("/W", "out.txt"), (0, b"", b""))
                self.assertEqual(self.read_file("out.txt"), text)
                self.assertEqual(self.kovdan("/W"), (0, text, b""))

    def test_a_named_display_is_refused_and_the_store_kept(self):
        self.put_clipboard(b"kept")
        source = self.write_file("in.txt", b"new text")
        headless = self.env
        for name, variables, reason in DISPLAYS:
            with self.subTest(name):
                self.env = dict(headless, **variables)
                self.assertEqual(self.kovdan("/R", source),
                                 (1, b"", cannot_place(reason)))
                self.assertEqual(self.kovdan("/W", "out.txt"),
                                 (2, b"", cannot_open_clipboard(reason)))
                self.assertFalse(os.path.exists(self.path("out.txt")))
        self.env = headless
        self.assertEqual(self.clipboard_block(), b"kept\0")

if __name__ == "__main__":
    unittest.main()
