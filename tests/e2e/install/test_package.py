"""The Debian package of the build tree: what it holds and where, its
copyright as Debian's machine-readable format has it, and lintian's verdict."""

import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import unittest

from kovdan_e2e import BUILD_DIR, DESKTOPS, SOURCE_DIR

LICENSE = os.path.join(SOURCE_DIR, "LICENSE")
COPYRIGHT = os.path.join(SOURCE_DIR, "packaging", "copyright")
DOCUMENTS = "usr/share/doc/kovdan/"
PLACES = [
    "usr/bin/kovdan",
    "usr/share/man/man1/kovdan.1.gz",
    "usr/share/man/ja/man1/kovdan.1.gz",
    "usr/share/locale/ja/LC_MESSAGES/kovdan.mo",
    DOCUMENTS + "README.md",
    DOCUMENTS + "changelog.gz",
    DOCUMENTS + "copyright",
    "usr/share/bash-completion/completions/kovdan",
    "usr/share/zsh/vendor-completions/_kovdan",
    "usr/share/fish/vendor_completions.d/kovdan.fish",
]


def run(*command, cwd=None):
    result = subprocess.run(list(command), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, cwd=cwd, timeout=300)
    return result.returncode, result.stdout.decode(errors="replace")


def paragraphs(text):
    """The paragraphs of a Debian control file, each as {field: value}, a
    value's continuation lines joined by newlines, " ." as an empty line."""
    result = []
    for block in re.split(r"\n\s*\n", text.strip("\n")):
        fields = {}
        for line in block.split("\n"):
            if line.startswith(" "):
                fields[name] += "\n" + ("" if line == " ." else line[1:])
            else:
                name, value = line.split(":", 1)
                fields[name] = value.strip()
        result.append(fields)
    return result


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="kovdan-package-")
        status, output = run("cpack", "-G", "DEB", "--config",
                             os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-B", cls.dir)
        packages = [name for name in os.listdir(cls.dir) if name.endswith(".deb")]
        if status != 0 or len(packages) != 1:
            shutil.rmtree(cls.dir, ignore_errors=True)
            raise AssertionError(f"cpack made {packages}: {output}")
        cls.package = os.path.join(cls.dir, packages[0])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def contents(self):
        """The package's files, {path without "./": bytes}."""
        files = {}
        with subprocess.Popen(["dpkg-deb", "--fsys-tarfile", self.package],
                              stdout=subprocess.PIPE) as extract:
            with tarfile.open(fileobj=extract.stdout, mode="r|") as archive:
                for member in archive:
                    if member.isfile():
                        files[member.name.removeprefix("./")] = archive.extractfile(member).read()
        self.assertEqual(extract.returncode, 0)
        return files

    def test_files_at_their_places_and_the_licence_only_in_copyright(self):
        files = self.contents()
        self.assertEqual(sorted(files), sorted(PLACES))
        with open(COPYRIGHT, "rb") as f:
            self.assertEqual(files[DOCUMENTS + "copyright"], f.read())

    def test_copyright_is_machine_readable_and_carries_the_licence_terms(self):
        with open(COPYRIGHT) as f:
            header, files, licence = paragraphs(f.read())
        self.assertEqual(header["Format"],
                         "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        self.assertEqual((files["Files"], files["Copyright"], files["License"]),
                         ("*", "2026 the kovdan developers", "MIT"))
        name, terms = licence["License"].split("\n", 1)
        self.assertEqual(name, "MIT")
        with open(LICENSE) as f:
            text = f.read()
        self.assertIn("Copyright (c) 2026 the kovdan developers\n", text)
        self.assertEqual(terms.strip("\n"), text[text.index("Permission"):].strip("\n"))

    def test_depends_on_the_libraries_of_the_desktops_it_was_built_with(self):
        # The program opens them at run time, where no tool can find them.
        done = subprocess.run(["dpkg-deb", "--field", self.package, "Depends"],
                              stdout=subprocess.PIPE, check=True, text=True)
        depends = {item.split()[0] for item in done.stdout.strip().split(", ")}
        expected = {"x11": "libxcb1", "wayland": "libwayland-client0"}
        for desktop, package in expected.items():
            with self.subTest(desktop):
                self.assertEqual(package in depends, desktop in DESKTOPS, done.stdout)
        self.assertIn("libc6", depends)

    def test_recommends_what_bash_needs_for_its_completions(self):
        status, output = run("dpkg-deb", "--field", self.package, "Recommends")
        self.assertEqual((status, output), (0, "bash-completion\n"))

    def test_lintian_finds_no_error_and_no_warning(self):
        status, output = run("lintian", "--fail-on", "error,warning", self.package)
        self.assertEqual(status, 0, output)
        self.assertFalse(re.search(r"^[EW]: ", output, re.MULTILINE), output)


if __name__ == "__main__":
    unittest.main()
