"""What an installation holds: cmake --install into any prefix gives a
kovdan that works, its manual pages, which man finds by the user's
language, its README, its copyright and licence, and the shells'
completions where each shell looks."""

import gzip
import os
import subprocess
import unittest

from kovdan_e2e import ENGLISH_USAGE, README, SOURCE_DIR, USAGE, KovdanTestCase

BUILD_DIR = os.environ.get("KOVDAN_BUILD_DIR", "")
DOC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "doc")
# Installed manual page -> its source.
MANUAL_PAGES = {
    os.path.join("share", "man", "man1", "kovdan.1.gz"): os.path.join(DOC, "kovdan.1"),
    os.path.join("share", "man", "ja", "man1", "kovdan.1.gz"): os.path.join(DOC, "ja", "kovdan.1"),
}
# The Japanese page's NAME line, which a rendering for ASCII loses.
JAPANESE_SUMMARY = "クリップボードとファイルの間でテキストをそのまま移す"
COPYRIGHT = os.path.join(SOURCE_DIR, "packaging", "copyright")
COMPLETIONS = os.path.join(SOURCE_DIR, "completions")
# Where bash-completion and fish look under a prefix, from the completions'
# sources.
SHELL_COMPLETIONS = {
    os.path.join("share", "bash-completion", "completions", "kovdan"): "kovdan.bash",
    os.path.join("share", "fish", "vendor_completions.d", "kovdan.fish"): "kovdan.fish",
}
CATALOG = os.path.join("share", "locale", "ja", "LC_MESSAGES", "kovdan.mo")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class InstallTest(KovdanTestCase):
    def install(self, prefix, destination=None):
        env = dict(os.environ, DESTDIR=destination) if destination else None
        result = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, env=env, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout.decode(errors="replace"))

    def assertCompletionsIn(self, root, zsh_folder):
        for place, source in SHELL_COMPLETIONS.items():
            self.assertEqual(read_bytes(os.path.join(root, place)),
                             read_bytes(os.path.join(COMPLETIONS, source)), place)
        zsh = os.path.join(root, "share", "zsh")
        self.assertEqual(os.listdir(zsh), [zsh_folder])
        self.assertEqual(read_bytes(os.path.join(zsh, zsh_folder, "_kovdan")),
                         read_bytes(os.path.join(COMPLETIONS, "_kovdan")))

    def test_any_prefix_holds_a_working_program_its_documents_and_completions(self):
        for name in ["usr", "opt/kovdan 0.6", "home/ユーザー/.local"]:
            with self.subTest(prefix=name):
                prefix = self.path(name)
                self.install(prefix)
                self.program = os.path.join(prefix, "bin", "kovdan")
                source = self.write_file("source.txt", b"installed\r\n")
                self.assertEqual(self.kovdan("/R", source), (0, b"", b""))
                self.assertEqual(self.kovdan("/W"), (0, b"installed\r\n", b""))
                for installed, source in MANUAL_PAGES.items():
                    with gzip.open(os.path.join(prefix, installed)) as f:
                        self.assertEqual(f.read(), read_bytes(source))
                documents = os.path.join(prefix, "share", "doc", "kovdan")
                self.assertEqual(read_bytes(os.path.join(documents, "README.md")),
                                 read_bytes(README))
                self.assertEqual(read_bytes(os.path.join(documents, "copyright")),
                                 read_bytes(COPYRIGHT))
                self.assertCompletionsIn(prefix, "site-functions")
                self.assertSpeaksFromItsCatalog(prefix)

    def assertSpeaksFromItsCatalog(self, prefix):
        """The installed program finds its Japanese beside itself, under the
        prefix, and speaks English without it."""
        catalog = os.path.join(prefix, CATALOG)
        self.assertEqual(read_bytes(catalog), read_bytes(os.path.join(BUILD_DIR, CATALOG)))
        for language, usage in [("C", ENGLISH_USAGE), ("ja_JP.UTF-8", USAGE)]:
            self.env["LC_ALL"] = language
            self.assertEqual(self.kovdan(), (0, usage, b""), language)
        os.rename(catalog, catalog + ".away")
        self.assertEqual(self.kovdan(), (0, ENGLISH_USAGE, b""))
        os.rename(catalog + ".away", catalog)
        self.env["LC_ALL"] = "C"

    def test_zsh_completion_of_the_system_prefix_goes_where_debian_zsh_looks(self):
        # Packaging installs as this does: into a staging folder, prefix /usr.
        staging = self.path("staging")
        self.install("/usr", destination=staging)
        self.assertCompletionsIn(os.path.join(staging, "usr"), "vendor-completions")

    def test_man_finds_the_page_of_the_users_language(self):
        prefix = self.path("usr")
        self.install(prefix)
        english = os.path.join(prefix, "share", "man", "man1", "kovdan.1.gz")
        japanese = os.path.join(prefix, "share", "man", "ja", "man1", "kovdan.1.gz")
        cases = [
            ({"LANG": "C"}, [], english),
            ({"LANG": "en_US.UTF-8"}, [], english),
            ({"LANG": "ja_JP.UTF-8"}, [], japanese),
            ({"LANG": "C", "LC_MESSAGES": "ja_JP.UTF-8"}, [], japanese),
            ({"LANG": "C"}, ["-L", "ja"], japanese),
            ({"LANG": "ja_JP.UTF-8"}, ["-L", "C"], english),
        ]
        for language, options, page in cases:
            with self.subTest(language=language, options=options):
                status, output, errors = self.man(prefix, language, *options, "-w", "kovdan")
                self.assertEqual((status, output), (0, page + "\n"), errors)

    def test_man_shows_the_japanese_page_whole_as_the_readme_says(self):
        prefix = self.path("usr")
        self.install(prefix)
        # Under C, man renders for ASCII, which drops every Japanese
        # character with a warning: the README names these instead.
        for language, options in [({"LANG": "ja_JP.UTF-8"}, []),
                                  ({"LANG": "C.UTF-8"}, ["-L", "ja"])]:
            with self.subTest(language=language, options=options):
                status, output, errors = self.man(prefix, language, *options, "kovdan")
                self.assertEqual((status, errors), (0, ""))
                self.assertIn(JAPANESE_SUMMARY, output)

    def man(self, prefix, language, *arguments):
        """(status, stdout, stderr) of man with the pages of prefix alone,
        in the language given by its variables."""
        env = {"PATH": self.env["PATH"], "HOME": self.dir, "MANPAGER": "cat", "MANWIDTH": "80",
               "MANPATH": os.path.join(prefix, "share", "man"), **language}
        result = subprocess.run(["man", *arguments], env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def command(self, *args):
        return [self.program, *args]


if __name__ == "__main__":
    unittest.main()
