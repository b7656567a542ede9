"""The README's Neovim recipe in a real Neovim: kovdan as the provider of
the + register, and a failure reported by Neovim."""

import unittest

import editor_session
import kovdan_e2e
from editor_session import FILE_TEXT, PASTED_TEXT


class NeovimRecipe(editor_session.ViKeys):
    def start_neovim(self, *args):
        self.write_home_file(".config/nvim/init.lua", kovdan_e2e.readme_recipe("lua"))
        self.start_terminal(" ".join(["nvim", *args]))
        self.wait_for_screen("~")

    def test_yank_reaches_kovdan(self):
        self.write_file("notes.txt", FILE_TEXT)
        self.start_neovim("notes.txt")
        self.type_text('ggVG"+y')
        self.wait_until_handled()
        self.assertEqual(self.clipboard_text(), (0, FILE_TEXT))
        self.assertNotIn("clipboard: error", self.screen())

    def test_paste_gives_kovdan_text(self):
        self.put_clipboard(PASTED_TEXT)
        self.start_neovim()
        self.type_text('"+p')
        self.assertEqual(self.buffer_bytes(), PASTED_TEXT)

    def test_paste_of_no_text_is_reported(self):
        self.start_neovim()
        self.type_text('"+p')
        self.wait_for_screen("clipboard: error")
        self.assertEqual(self.buffer_bytes(), b"")


class StoreNeovimTest(NeovimRecipe, editor_session.StoreEditorTestCase):
    pass


class X11NeovimTest(NeovimRecipe, editor_session.X11EditorTestCase):
    pass


if __name__ == "__main__":
    unittest.main()
