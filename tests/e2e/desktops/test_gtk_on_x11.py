"""A native GTK 3 window on an X display reads and sets PRIMARY with kovdan
--primary, and the clipboard stays as it was."""

import unittest

from desktop_session import NativeWindow, japanese_text
from x11_session import X11TestCase


class GtkOnX11Test(X11TestCase):
    def setUp(self):
        super().setUp()
        self.window = NativeWindow(self, "gtk-x11")

    def test_window_pastes_what_kovdan_placed_on_primary(self):
        self.xclip_owns(b"the clipboard's")
        data = japanese_text(4096, "primary")
        self.assertEqual(self.kovdan("--primary", "/R", self.write_file("placed", data)),
                         (0, b"", b""))
        self.assertSameBytes(self.window.paste(primary=True), data)
        self.assertEqual(self.window.paste(), b"the clipboard's")

    def test_kovdan_writes_what_the_window_selected(self):
        self.assertEqual(self.kovdan("/R", self.write_file("placed", b"ours")), (0, b"", b""))
        data = japanese_text(4096, "selected")
        self.window.copy(data, primary=True)
        status, written, errors = self.kovdan("-p", "/W")
        self.assertEqual((status, errors), (0, b""))
        self.assertSameBytes(written, data)
        self.assertEqual(self.kovdan("/W"), (0, b"ours", b""))


if __name__ == "__main__":
    unittest.main()
