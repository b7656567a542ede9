"""The backend's own tests (X11BackendTest.cpp), run on a display of their own."""

import unittest

from x11_session import X11TestCase, helper


class BackendTest(X11TestCase):
    def test_backend_calls(self):
        done = self.run_peer(helper("x11-backend-test"))
        self.assertEqual(done.returncode, 0, (done.stdout + done.stderr).decode(errors="replace"))


if __name__ == "__main__":
    unittest.main()
