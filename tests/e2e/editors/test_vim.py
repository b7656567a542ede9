"""The README's Vim recipe in a real Vim: \\y hands the selection to
kovdan, \\p pastes kovdan's clipboard, and a failure shows on the screen."""

import os
import unittest

import editor_session
import kovdan_e2e
from editor_session import FILE_TEXT, PASTED_TEXT
from kovdan_e2e import CLIPBOARD_ERROR


class VimRecipe(editor_session.ViKeys):
    def start_vim(self, *args):
        self.write_home_file(".vimrc", kovdan_e2e.readme_recipe("vim"))
        self.start_terminal(" ".join(["vim", *args]))
        self.wait_for_screen("~")

    def test_yank_reaches_kovdan(self):
        self.write_file("notes.txt", FILE_TEXT)
        self.start_vim("notes.txt")
        self.type_text("ggVG\\y")
        self.wait_until_handled()
        self.assertEqual(self.clipboard_text(), (0, FILE_TEXT))
        self.assertNotIn("kovdan /R", self.screen())

    def test_paste_gives_kovdan_text(self):
        self.put_clipboard(PASTED_TEXT)
        self.start_vim()
        self.type_text("\\p")
        self.assertEqual(self.buffer_bytes(), PASTED_TEXT)

    def test_paste_of_no_text_shows_the_message(self):
        self.start_vim()
        self.type_text("\\p")
        self.wait_for_screen("kovdan /W: " + CLIPBOARD_ERROR.decode().strip())
        self.assertEqual(self.buffer_bytes(), b"")

    def test_copy_without_kovdan_on_path_shows_the_failure(self):
        self.write_file("notes.txt", FILE_TEXT)
        self.start_vim("notes.txt")
        os.unlink(self.path("bin/kovdan"))
        self.type_text("ggVG\\y")
        self.wait_for_screen("kovdan /R: ")
        self.assertIn("not found", self.screen())


class StoreVimTest(VimRecipe, editor_session.StoreEditorTestCase):
    pass


class X11VimTest(VimRecipe, editor_session.X11EditorTestCase):
    pass


if __name__ == "__main__":
    unittest.main()
