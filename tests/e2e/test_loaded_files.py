"""Files of a huge page and more loaded into the headless store, which
copies them into a file of its own inside the kernel: the text's rules on
that copy, across file systems, without unnamed files, at 256 MiB, and a
file cut short while it is loaded."""

import os
import subprocess
import threading
import time
import unittest

from kovdan_e2e import KovdanTestCase, cannot_load, nul_warning

MIB = 1024 * 1024


def pattern(size):
    """size printable bytes whose pages all differ."""
    block = bytes(0x21 + i % 90 for i in range(4093))
    return (block * (size // len(block) + 1))[:size]


BODY = pattern(3 * MIB)
# (file's bytes, text) of files large enough for the store's copy.
LARGE_TEXTS = {
    "plain": (BODY, BODY),
    "ctrl_z_at_end": (BODY + b"\x1a", BODY),
    "nul_inside": (BODY[:MIB + 7] + b"\0" + BODY, BODY[:MIB + 7]),
    "nul_first": (b"\0" + BODY, b""),
    "nul_on_a_huge_page_edge": (BODY[:2 * MIB] + b"\0" + BODY, BODY[:2 * MIB]),
}


class LoadedFileTest(KovdanTestCase):
    def assert_round_trips(self, folder):
        for name, (data, text) in LARGE_TEXTS.items():
            with self.subTest(name):
                source = os.path.join(folder, name + ".in")
                with open(source, "wb") as f:
                    f.write(data)
                self.assertEqual(self.kovdan("/R", source), (0, b"", nul_warning(source, data)))
                self.assertEqual(self.clipboard_block(), text + b"\0")
                self.assertEqual(sorted(os.listdir(self.store)), ["lock", "text"])
                self.assertEqual(os.stat(os.path.join(self.store, "text")).st_mode & 0o7777,
                                 0o600)
                self.assertEqual(self.kovdan("/W", name + ".out"), (0, b"", b""))
                self.assertEqual(self.read_file(name + ".out"), text)
                self.assertEqual(self.kovdan("/W"), (0, text, b""))

    def test_texts_beside_the_store(self):
        self.assert_round_trips(self.dir)

    def test_texts_from_another_file_system(self):
        self.assert_round_trips(self.small_disk("other", 32 * MIB))

    def test_texts_where_no_unnamed_file_can_be_made(self):
        self.without_unnamed_files()
        self.assert_round_trips(self.dir)

    def test_256_mib_byte_identical(self):
        data = pattern(256 * MIB)
        source = self.write_file("big.in", data)
        self.assertEqual(self.kovdan("/R", source), (0, b"", b""))
        del data
        self.assertEqual(self.kovdan("/W", "big.out"), (0, b"", b""))
        with open(self.path("big.stdout"), "wb") as output:
            self.assertEqual(self.kovdan("/W", stdout=output), (0, None, b""))
        for copy in ("big.out", "big.stdout"):
            subprocess.run(["cmp", source, self.path(copy)], check=True)
        self.assertEqual(os.path.getsize(os.path.join(self.store, "text")), 256 * MIB + 1)

    def test_file_cut_short_while_loaded(self):
        """Another program truncates the file at moments through the load:
        the clipboard gets the whole text or the part that was left before
        its size was taken, or the load fails and the old text stays;
        never a text with bytes the file did not hold."""
        whole = pattern(64 * MIB)
        half = whole[:32 * MIB + 5]
        source = self.path("shrinking.in")
        outcomes = {"whole": 0, "half": 0, "cannot load": 0}
        for trial in range(12):
            with self.subTest(trial=trial):
                self.put_clipboard(b"old text")
                with open(source, "wb") as f:
                    f.write(whole)
                delay = trial * 0.004
                cut = threading.Thread(target=lambda: (time.sleep(delay),
                                                       os.truncate(source, len(half))))
                cut.start()
                status, output, errors = self.kovdan("/R", source)
                cut.join()
                found = self.clipboard_block()
                if status == 0:
                    self.assertEqual((output, errors), (b"", b""))
                    self.assertIn(found, (whole + b"\0", half + b"\0"))
                    outcomes["whole" if found == whole + b"\0" else "half"] += 1
                else:
                    self.assertEqual((status, output, errors), (2, b"", cannot_load(source)))
                    self.assertEqual(found, b"old text\0")
                    outcomes["cannot load"] += 1
                self.assertEqual(sorted(os.listdir(self.store)), ["lock", "text"])
        print(f"a 64 MiB file cut to half while loaded: {outcomes}")


if __name__ == "__main__":
    unittest.main()
