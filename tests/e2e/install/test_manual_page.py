"""The manual page: lint-clean, and saying what the program says and what
the README's recipes say, word for word."""

import os
import subprocess
import unittest

from kovdan_e2e import (BAD_OPTION, CANNOT_LOAD, CANNOT_WRITE, CLIPBOARD_ERROR, FILE_NOT_FOUND,
                        USAGE, readme_recipe)

MANUAL_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "doc",
                           "kovdan.1")


class ManualPageTest(unittest.TestCase):
    def tool(self, *command):
        result = subprocess.run(list(command), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def rendered(self):
        """The page as a terminal shows it, plain, without its indent."""
        status, text, errors = self.tool("groff", "-k", "-Tutf8", "-man", "-P-cbou",
                                         "-rLL=200n", MANUAL_PAGE)
        self.assertEqual((status, errors), (0, ""))
        return "\n".join(line[7:] if line.startswith(" " * 7) else line.strip()
                         for line in text.splitlines())

    def test_lint_clean(self):
        self.assertEqual(self.tool("mandoc", "-T", "lint", MANUAL_PAGE), (0, "", ""))
        self.assertEqual(self.tool("groff", "-k", "-Tutf8", "-ww", "-man", "-z", MANUAL_PAGE),
                         (0, "", ""))

    def assertInPage(self, text, page):
        if text not in page:
            self.fail(f"the manual page does not say {text!r}")

    def test_every_message_and_the_usage_text(self):
        page = self.rendered()
        for message in [BAD_OPTION, CLIPBOARD_ERROR, CANNOT_WRITE, FILE_NOT_FOUND, CANNOT_LOAD]:
            with self.subTest(message=message.decode()):
                self.assertInPage(message.decode().strip(), page)
        self.assertInPage(USAGE.decode().strip("\n"), page)

    def test_the_readme_editor_recipes_word_for_word(self):
        page = self.rendered()
        for language in ["vim", "lua", "tmux"]:
            with self.subTest(recipe=language):
                self.assertInPage(readme_recipe(language), page)


if __name__ == "__main__":
    unittest.main()
