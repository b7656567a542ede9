"""Native Qt 5 and GTK 3 windows on KWin, KDE's compositor: kovdan reaches
their clipboard through data-control, both ways."""

import unittest

from compositors import CannotStart, KWin
from desktop_session import DesktopWindowTestCase, NativeWindowCases


class KWinTestCase(DesktopWindowTestCase):
    def start_desktop(self):
        try:
            return self.start_compositor(KWin)
        except CannotStart as error:
            self.skipTest(f"KWin cannot start here: {error}")


class QtOnKWinTest(NativeWindowCases, KWinTestCase):
    TOOLKIT = "qt"


class GtkOnKWinTest(NativeWindowCases, KWinTestCase):
    TOOLKIT = "gtk"


if __name__ == "__main__":
    unittest.main()
