"""What an installation holds: cmake --install into any prefix gives a
kovdan that works, its manual page and its README."""

import gzip
import os
import subprocess
import unittest

from kovdan_e2e import README, KovdanTestCase

BUILD_DIR = os.environ.get("KOVDAN_BUILD_DIR", "")
MANUAL_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "doc",
                           "kovdan.1")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class InstallTest(KovdanTestCase):
    def install(self, prefix):
        result = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout.decode(errors="replace"))

    def test_any_prefix_holds_a_working_program_its_manual_and_readme(self):
        for name in ["usr", "opt/kovdan 0.6", "home/ユーザー/.local"]:
            with self.subTest(prefix=name):
                prefix = self.path(name)
                self.install(prefix)
                self.program = os.path.join(prefix, "bin", "kovdan")
                source = self.write_file("source.txt", b"installed\r\n")
                self.assertEqual(self.kovdan("/R", source), (0, b""))
                self.assertEqual(self.kovdan("/W"), (0, b"installed\r\n"))
                manual = os.path.join(prefix, "share", "man", "man1", "kovdan.1.gz")
                with gzip.open(manual) as f:
                    self.assertEqual(f.read(), read_bytes(MANUAL_PAGE))
                self.assertEqual(read_bytes(os.path.join(prefix, "share", "doc", "kovdan",
                                                         "README.md")), read_bytes(README))

    def command(self, *args):
        return [self.program, *args]


if __name__ == "__main__":
    unittest.main()
