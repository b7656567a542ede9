"""How kovdan.exe splits its command line, given exact bytes through the
launcher (no shell, and no wine quoting of argv, stands between)."""

import os
import unittest

from wine_harness import BAD_OPTION, CANNOT_WRITE, USAGE, WineTestCase

CLIP = b"clip"
IN_TEXT = b"from in.txt"

# name, command line, exit status, standard output, the folder's files
# afterwards (in.txt is there from the start) and the clipboard afterwards.
CASES = [
    ("quote pair alone", b'kovdan.exe ""', 0, USAGE, {}, CLIP),
    ("only spaces and tabs", b"kovdan.exe \t \t ", 0, USAGE, {}, CLIP),
    ("only control bytes", b"kovdan.exe\x01\x1f\x0b", 0, USAGE, {}, CLIP),
    ("name in quotes with a space", b'kovdan.exe /W "out file.txt"', 0, b"",
     {"out file.txt": CLIP}, CLIP),
    ("unterminated quote runs to the end", b'kovdan.exe /W "out file.txt', 0, b"",
     {"out file.txt": CLIP}, CLIP),
    ("quoted stretch joins its neighbours", b'kovdan.exe a"b c"d', 0, b"", {"ab cd": CLIP}, CLIP),
    ("quote pairs before an item", b'kovdan.exe """"out.txt', 0, b"", {"out.txt": CLIP}, CLIP),
    ("quote pair inside an item", b'kovdan.exe out""put.txt', 0, b"", {"output.txt": CLIP}, CLIP),
    # Windows refuses a tab in a file name: the tab stayed in the one name.
    ("tab inside quotes", b'kovdan.exe /W "a\tb.txt"', 2, CANNOT_WRITE, {}, CLIP),
    ("control bytes separate", b"kovdan.exe\x01/W\x1fout.txt", 0, b"", {"out.txt": CLIP}, CLIP),
    ("option in quotes", b'kovdan.exe "/R" in.txt', 0, b"", {}, IN_TEXT),
    ("backslash does not escape a quote", b'kovdan.exe "a\\" out.txt', 0, b"",
     {"out.txt": CLIP}, CLIP),
    ("double-byte name with a backslash trail byte", b"kovdan.exe /W \x95\x5c.txt", 0, b"",
     {"表.txt": CLIP}, CLIP),
    ("hyphen begins a name", b"kovdan.exe -W", 0, b"", {"-W": CLIP}, CLIP),
    # The conventions of POSIX tools are not Windows': these are names too.
    ("--help is a name", b"kovdan.exe --help", 0, b"", {"--help": CLIP}, CLIP),
    ("-- and - are names", b"kovdan.exe /W -- -", 0, b"", {"-": CLIP}, CLIP),
    ("/? is a malformed option", b"kovdan.exe /?", 2, BAD_OPTION, {}, CLIP),
    ("last name and last option count", b"kovdan.exe /R a.txt /W b.txt", 0, b"",
     {"b.txt": CLIP}, CLIP),
    ("name that begins with a slash", b"kovdan.exe /out.txt", 2, BAD_OPTION, {}, CLIP),
    ("malformed option ends the walk", b"kovdan.exe /R in.txt /X /Y", 2, BAD_OPTION, {}, CLIP),
    ("4096 bytes end an item", b"kovdan.exe " + b"a" * 4096 + b"out.txt", 0, b"",
     {"out.txt": CLIP}, CLIP),
    ("5000 bytes: the 904 behind the first 4096 are an option",
     b"kovdan.exe " + b"a" * 4096 + b"/" + b"x" * 903, 2, BAD_OPTION, {}, CLIP),
    ("4096 bytes stay one item", b"kovdan.exe " + b"a" * 4094 + b"/x", 2, CANNOT_WRITE, {}, CLIP),
]


class CommandLineTest(WineTestCase):
    def test_splitting(self):
        for index, (name, line, status, output, files, clipboard) in enumerate(CASES):
            with self.subTest(name):
                folder = self.path(f"case-{index}")
                os.mkdir(folder)
                with open(os.path.join(folder, "in.txt"), "wb") as source:
                    source.write(IN_TEXT)
                self.put_clipboard(CLIP)
                self.assertEqual(self.kovdan_raw(line, cwd=folder), (status, output))
                found = {}
                for entry in os.listdir(folder):
                    with open(os.path.join(folder, entry), "rb") as f:
                        found[entry] = f.read()
                self.assertEqual(found, {"in.txt": IN_TEXT, **files})
                self.assertEqual(self.clipboard_block(), clipboard + b"\0")


if __name__ == "__main__":
    unittest.main()
