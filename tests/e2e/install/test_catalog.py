"""The Japanese catalog against the program's sources: every text the
program marks for translation has its translation, and the catalog holds no
text the program no longer says."""

import os
import subprocess
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
CATALOG = os.path.join(ROOT, "po", "ja.po")
# The marks the extraction follows: the program's own texts, what the
# platform translates, and the NUL warning's two forms.
KEYWORDS = ["--keyword=Translatable", "--keyword=GetText", "--keyword=GetPluralText:1,2"]


def program_sources():
    sources = []
    for folder in ["app", "clipboard", "transfer", "runtime", "platform"]:
        for directory, _, names in os.walk(os.path.join(ROOT, folder)):
            sources += [os.path.join(directory, name) for name in names
                        if name.endswith((".cpp", ".h"))]
    return sorted(sources)


def run(command):
    result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=120)
    return result.returncode, result.stderr.decode()


class CatalogTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.template = os.path.join(folder.name, "kovdan.pot")
        status, errors = run(["xgettext", "--language=C++", "--from-code=UTF-8", *KEYWORDS,
                              "--output", self.template, *program_sources()])
        self.assertEqual(status, 0, errors)

    def test_every_text_of_the_program_is_translated(self):
        self.assertEqual(run(["msgcmp", CATALOG, self.template]), (0, ""))

    def test_the_catalog_holds_only_texts_of_the_program(self):
        self.assertEqual(run(["msgcmp", "--use-untranslated", self.template, CATALOG]), (0, ""))


if __name__ == "__main__":
    unittest.main()
