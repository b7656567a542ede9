"""The owner that serves a placed text from the file it keeps, against
xclip."""

import unittest

from desktop_cases import KeptFileCases
from x11_session import X11TestCase


class KeptFileTest(KeptFileCases, X11TestCase):
    pass


if __name__ == "__main__":
    unittest.main()
