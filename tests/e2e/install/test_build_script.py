"""scripts/build.sh, the README's first step, in a copy of the sources:
whatever an earlier configure of build/release left in its cache (the
desktops turned off, as a store-only configure there turns them), it builds
the program with every desktop that it can build."""

import os
import shutil
import subprocess
import unittest

from kovdan_e2e import (CLONE_NEWNET, SOURCE_DIR, KovdanTestCase, cannot_open_clipboard, checked,
                        libc, require_root)

# The tree's own folders of builds and packages, which a copy leaves out.
OUTPUTS = {"build", "dist", ".git"}


class BuildScriptTest(KovdanTestCase):
    def setUp(self):
        super().setUp()
        require_root(self, "a /tmp and a network namespace of the test's own")
        self.tree = self.path("tree")
        shutil.copytree(SOURCE_DIR, self.tree, symlinks=True,
                        ignore=lambda folder, names: OUTPUTS & set(names)
                        if folder == SOURCE_DIR else ())

    def run_in_tree(self, *command):
        result = subprocess.run(list(command), cwd=self.tree, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
        self.assertEqual(result.returncode, 0, result.stdout.decode(errors="replace")[-4000:])

    def built_program_writes(self, variables):
        """(status, stdout, stderr) of the built program's /W with the display
        variables given."""
        program = os.path.join(self.tree, "build", "release", "app", "kovdan")
        result = subprocess.run([program, "/W"], cwd=self.dir, env=dict(self.env, **variables),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        return result.returncode, result.stdout, result.stderr

    def test_desktops_are_built_after_a_store_only_configure(self):
        self.run_in_tree("cmake", "--preset", "release", "-DKOVDAN_WITH_X11=OFF",
                         "-DKOVDAN_WITH_WAYLAND=OFF")
        self.run_in_tree("scripts/build.sh")
        # No display answers here, and none of the host's can.
        self.private_tmp()
        checked(libc.unshare(CLONE_NEWNET))
        socket = self.path("no-compositor")
        for name, variables, reason in [
                ("X11", {"DISPLAY": ":0"}, "cannot open display :0"),
                ("Wayland", {"WAYLAND_DISPLAY": socket},
                 f"cannot connect to Wayland display {socket}")]:
            with self.subTest(name):
                self.assertEqual(self.built_program_writes(variables),
                                 (2, b"", cannot_open_clipboard(reason)))


if __name__ == "__main__":
    unittest.main()
