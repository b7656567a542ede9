"""Native Qt 5 and GTK 3 windows on sway, the wlroots compositor: kovdan
reaches their clipboard through data-control, both ways."""

import unittest

from desktop_session import FOCUS_TIMEOUT, DesktopWindowTestCase, NativeWindowCases

KEYBOARD_MILLISECONDS = 3_600_000


class SwayTestCase(DesktopWindowTestCase):
    def start_desktop(self):
        return self.start_compositor()

    def give_focus(self, window):
        # A headless seat has no keyboard, and without one no window gets
        # the focus, nor the clipboard's offers. wtype's keyboard lasts while
        # wtype runs: it presses Shift_L, then waits for the test's end.
        self.start_peer("wtype", "-k", "Shift_L", "-s", str(KEYBOARD_MILLISECONDS))

    def press_a_key(self):
        keys = self.window.keys
        done = self.run_peer("wtype", "-k", "Shift_L")
        self.assertEqual(done.returncode, 0, done.stderr)
        # The copy must come with this key's serial, not an older one.
        self.assertTrue(self.window.wait_for(lambda: self.window.keys > keys, FOCUS_TIMEOUT),
                        "the window got no key")


class QtOnSwayTest(NativeWindowCases, SwayTestCase):
    TOOLKIT = "qt"


class GtkOnSwayTest(NativeWindowCases, SwayTestCase):
    TOOLKIT = "gtk"


if __name__ == "__main__":
    unittest.main()
