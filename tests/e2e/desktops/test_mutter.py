"""A native GTK 3 window on mutter, GNOME's compositor, which offers no
data-control: kovdan reaches the clipboard through Xwayland, both ways, and
without Xwayland it has none."""

import os
import unittest

import processes
from compositors import Mutter
from desktop_session import DesktopWindowTestCase, NativeWindowCases
from kovdan_e2e import Containing, cannot_open_clipboard, cannot_place
from x11_session import CLONE_NEWNET, checked, libc


class MutterTestCase(DesktopWindowTestCase):
    TOOLKIT = "gtk"

    def start_desktop(self):
        # Xwayland's sockets: abstract ones, which are per network namespace,
        # and files in /tmp/.X11-unix.
        self.private_tmp()
        self.private_keymaps()
        checked(libc.unshare(CLONE_NEWNET))
        os.mkdir("/tmp/.X11-unix")
        os.chmod("/tmp/.X11-unix", 0o1777)
        mutter = self.start_compositor(Mutter)
        self.peers.add(mutter.bus.pid)
        # As in a GNOME session, where both name the same desktop.
        self.env.update(DISPLAY=mutter.display, XAUTHORITY=mutter.xauthority)
        return mutter

    def give_focus(self, window):
        keyboard = self.desktop.press_a_key()
        self.peers.add(keyboard.pid)
        self.addCleanup(self._end_keyboard, keyboard)

    def _end_keyboard(self, keyboard):
        keyboard.stdin.close()
        if not processes.wait_for_exit(keyboard.pid):
            keyboard.kill()
        keyboard.wait()
        keyboard.stdout.close()


class GtkOnMutterTest(NativeWindowCases, MutterTestCase):
    pass


class MutterWithoutXwaylandTest(MutterTestCase):
    def test_no_clipboard_for_a_program_without_a_window(self):
        del self.env["DISPLAY"]
        self.window_copies(b"copied in the window")
        kept = self.write_file("out", b"kept")
        no_clipboard = Containing("offers no data-control clipboard")
        self.assertEqual(self.kovdan("/W", kept), (2, b"", cannot_open_clipboard(no_clipboard)))
        self.assertEqual(self.read_file("out"), b"kept")
        self.assertEqual(self.kovdan("/R", self.write_file("placed", b"placed")),
                         (1, b"", cannot_place(no_clipboard)))
        self.assertEqual(self.window.paste(), b"copied in the window")


if __name__ == "__main__":
    unittest.main()
