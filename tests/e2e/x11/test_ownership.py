"""The background owner that keeps a placed text on CLIPBOARD, against
xclip."""

import unittest

from desktop_cases import OwnershipCases
from x11_session import X11TestCase


class OwnershipTest(OwnershipCases, X11TestCase):
    pass


if __name__ == "__main__":
    unittest.main()
