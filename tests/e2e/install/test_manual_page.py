"""The manual pages, English and Japanese: lint-clean, rendering without a
warning where their readers render them, listing every message the
program prints, and saying what the README's recipes say, word for word."""

import gettext
import io
import os
import re
import subprocess
import unittest

from kovdan_e2e import WINDOWS_USAGE, readme_recipe

DOC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "doc")
ENGLISH_PAGE = os.path.join(DOC, "kovdan.1")
JAPANESE_PAGE = os.path.join(DOC, "ja", "kovdan.1")

# What standard error can say, in the catalog's English with its printf
# placeholders; each page has them in its own language, which the catalog
# gives, so that the pages and the program cannot drift apart. A page's
# DIAGNOSTICS gives each message its own heading, and describes the texts
# that fill in or follow one.
HEADINGS = [
    "invalid option %s",
    "cannot open the clipboard: %s",
    "cannot open the primary selection: %s",
    "the clipboard holds no text: %s",
    "the primary selection holds no text: %s",
    "cannot write %s: %s",
    "cannot write standard output: %s",
    "cannot read %s as a text file: %s",
    "cannot load %s into memory: %s",
    "cannot place the text on the clipboard: %s",
    "cannot place the text on the primary selection: %s",
    "warning: %s was left alone: only the last file name counts",
    "warning: %s was not read: only the last file name counts",
    "warning: %s was overridden: only the last of /W and /R counts",
]
# The NUL warnings' singulars and plurals, of /R's file and of /W's
# clipboard and primary selection; Japanese has one form.
NUL_WARNINGS = [
    ("warning: %s: the text ends at its first NUL byte; the byte from it on was left out",
     "warning: %s: the text ends at its first NUL byte; the %zu bytes from it on were left out"),
    ("warning: the clipboard's text ends at its first NUL byte; the byte from it on was left out",
     "warning: the clipboard's text ends at its first NUL byte; the %zu bytes from it on were "
     "left out"),
    ("warning: the primary selection's text ends at its first NUL byte; the byte from it on was "
     "left out",
     "warning: the primary selection's text ends at its first NUL byte; the %zu bytes from it on "
     "were left out"),
]
# The messages that count bytes, by their singular and plural: a heading
# has the plural, a Japanese one the one form.
COUNTED = [
    *NUL_WARNINGS,
    ("cannot write the clipboard's text to standard output: %s after %s byte",
     "cannot write the clipboard's text to standard output: %s after %s bytes"),
    ("cannot write the clipboard's text to %s: %s after %s byte",
     "cannot write the clipboard's text to %s: %s after %s bytes"),
    ("cannot write the primary selection's text to standard output: %s after %s byte",
     "cannot write the primary selection's text to standard output: %s after %s bytes"),
    ("cannot write the primary selection's text to %s: %s after %s byte",
     "cannot write the primary selection's text to %s: %s after %s bytes"),
]
DESCRIBED = ["Try 'kovdan --help' for more information.", "it is empty", "it holds only %s",
             "the program that holds it sends %s in the wrong format", "standard input",
             "the terminal did not answer and the store holds no text",
             "the terminal's answer is no base64",
             "the terminal stopped in the middle of its answer"]
PREFIX = "kovdan: "
CATALOG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "po",
                       "ja.po")


def japanese():
    """The Japanese catalog, compiled as the build compiles it."""
    compiled = subprocess.run(["msgfmt", "--check", "--output-file=-", CATALOG],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, check=True,
                              timeout=60).stdout
    return gettext.GNUTranslations(io.BytesIO(compiled))


def translated(catalog, english, plural=None):
    """The Japanese of an English text, or of its plural for a count of 2."""
    text = catalog.ngettext(english, plural, 2) if plural else catalog.gettext(english)
    assert text not in (english, plural), f"the catalog does not translate {english!r}"
    return text


def messages():
    """Each page's headings and described texts."""
    catalog = japanese()
    return {
        ENGLISH_PAGE: {
            "headings": {PREFIX + text
                         for text in [*HEADINGS, *(plural for _, plural in COUNTED)]},
            "described": [*DESCRIBED, *(PREFIX + singular for singular, _ in NUL_WARNINGS)],
        },
        JAPANESE_PAGE: {
            "headings": {PREFIX + translated(catalog, text) for text in HEADINGS}
            | {PREFIX + translated(catalog, *counted) for counted in COUNTED},
            "described": [translated(catalog, text) for text in DESCRIBED],
        },
    }


# Placeholders of the pages' headings that stand for a count.
COUNTS = {"count", "バイト数"}


def run(command, env=None):
    result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=60, env=env)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


def in_locale(language):
    """The environment with only LANG choosing the language, as a user's
    shell has it."""
    env = {name: value for name, value in os.environ.items()
           if not name.startswith("LC_") and name != "LANGUAGE"}
    env["LANG"] = language
    return env


def section(source, name):
    """The roff lines of the section, and the name of the section after it."""
    lines = source.split("\n")
    start = lines.index(f".SH {name}") + 1
    end = next(i for i in range(start, len(lines)) if lines[i].startswith(".SH "))
    return lines[start:end], lines[end][len(".SH "):]


def unescape(text):
    for escape, character in [(r"\-", "-"), (r"\(aq", "'"), (r"\e", "\\"), (r"\~", " ")]:
        text = text.replace(escape, character)
    return text


def headings(lines):
    """The tags of the section's paragraphs, their italic words turned into
    the placeholders they stand for."""
    found = set()
    for tag_line, tag in zip(lines, lines[1:]):
        if tag_line != ".TP" or not tag.startswith(".B "):
            continue
        text = tag[len(".B "):].strip('"')
        text = re.sub(r"\\fI(.*?)\\fP",
                      lambda word: "%zu" if word.group(1) in COUNTS else "%s", text)
        found.add(unescape(text))
    return found


def rendered(page, *options):
    """The page as a terminal shows it, plain, without its indent."""
    status, text, errors = run(["groff", "-k", "-Tutf8", "-man", "-P-cbou", "-rLL=200n",
                                *options, page])
    assert (status, errors) == (0, ""), errors
    return "\n".join(line[7:] if line.startswith(" " * 7) else line.strip()
                     for line in text.splitlines())


class ManualPageTest(unittest.TestCase):
    def test_lint_clean_and_rendered_without_warnings(self):
        # The English page as man shows it in any locale, C's ASCII too;
        # the Japanese one as a UTF-8 terminal shows it.
        cases = [
            (ENGLISH_PAGE, "C", "ascii"),
            (ENGLISH_PAGE, "C.UTF-8", "utf8"),
            (JAPANESE_PAGE, "C.UTF-8", "utf8"),
            (JAPANESE_PAGE, "C", "utf8"),
        ]
        for page, language, device in cases:
            with self.subTest(page=page, language=language, device=device):
                self.assertEqual(run(["groff", "-k", "-man", f"-T{device}", "-ww", "-z", page],
                                     env=in_locale(language)), (0, "", ""))
        for page in [ENGLISH_PAGE, JAPANESE_PAGE]:
            with self.subTest(page=page, linter="mandoc"):
                self.assertEqual(run(["mandoc", "-T", "lint", page]), (0, "", ""))

    def test_the_english_page_is_ascii(self):
        with open(ENGLISH_PAGE, "rb") as f:
            source = f.read()
        self.assertEqual([line for line in source.split(b"\n") if not line.isascii()], [])

    def test_diagnostics_list_every_message(self):
        expected_messages = messages()
        for page, title in [(ENGLISH_PAGE, "DIAGNOSTICS"), (JAPANESE_PAGE, "診断")]:
            with self.subTest(page=page):
                with open(page, encoding="utf-8") as f:
                    lines, next_title = section(f.read(), title)
                expected = expected_messages[page]
                listed = {heading for heading in headings(lines) if heading.startswith("kovdan: ")}
                self.assertEqual(listed, expected["headings"])
                text = rendered(page)
                text = text[text.index(f"\n{title}\n"):text.index(f"\n{next_title}\n")]
                diagnostics = " ".join(text.split())
                for described in expected["described"]:
                    # A placeholder is the one word that names it.
                    pattern = r"\S+".join(re.escape(part) for part in described.split("%s"))
                    self.assertRegex(diagnostics, pattern)

    def test_the_japanese_page_shows_the_japanese_usage_text(self):
        self.assertIn(WINDOWS_USAGE.decode().strip("\n"), rendered(JAPANESE_PAGE))

    def test_the_readme_editor_recipes_word_for_word(self):
        for page in [ENGLISH_PAGE, JAPANESE_PAGE]:
            text = rendered(page)
            for language in ["vim", "lua", "tmux"]:
                with self.subTest(page=page, recipe=language):
                    self.assertIn(readme_recipe(language), text)


if __name__ == "__main__":
    unittest.main()
