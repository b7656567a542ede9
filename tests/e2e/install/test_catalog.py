"""The Japanese catalog against the program's sources: every text the
program marks for translation has its translation, the catalog holds no
text the program no longer says, and every reason the platform gives is a
marked text."""

import os
import re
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


def first_argument(text, start):
    """The first argument of the call whose opening parenthesis is at start,
    with its string literals emptied."""
    depth = 0
    argument = []
    at = start
    while at < len(text):
        char = text[at]
        if char == '"':
            close = at + 1
            while text[close] != '"':
                close += 2 if text[close] == "\\" else 1
            argument.append('""')
            at = close + 1
            continue
        if char == "(":
            depth += 1
        elif char == ")":
            depth -= 1
        if depth == 0 or (char == "," and depth == 1):
            break
        if at > start:
            argument.append(char)
        at += 1
    return " ".join("".join(argument).split())


def is_marked(argument, source):
    """Whether a reason's format is a text marked Translatable: the mark
    itself, a choice between marks, or a name the file defines as one."""
    if "?" in argument:
        choices = argument.split("?", 1)[1].split(":")
        return all(is_marked(choice.strip(), source) for choice in choices)
    if argument.startswith("Translatable("):
        return True
    return re.fullmatch(r"\w+", argument) is not None and re.search(
        r"\b" + argument + r"\s*=\s*Translatable\(", source) is not None


def unmarked_reasons():
    """file:line of every last-error text set from a format that is not marked."""
    found = []
    for path in program_sources():
        if os.path.basename(path).startswith("LastError."):
            continue
        with open(path, encoding="utf-8") as f:
            source = f.read()
        for call in re.finditer(r"\bSetLastErrorText\(", source):
            argument = first_argument(source, call.end() - 1)
            if not is_marked(argument, source):
                line = source.count("\n", 0, call.start()) + 1
                found.append(f"{os.path.relpath(path, ROOT)}:{line}: {argument}")
    return found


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

    def test_every_reason_is_a_marked_text(self):
        self.assertEqual(unmarked_reasons(), [])


if __name__ == "__main__":
    unittest.main()
