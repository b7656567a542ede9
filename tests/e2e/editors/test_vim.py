"""The README's Vim recipe in a real Vim: \\y hands the selection to
kovdan, \\p pastes kovdan's clipboard, and every failure shows on the
screen."""

import os
import unittest

import editor_session
from editor_session import FILE_TEXT
from kovdan_e2e import no_text


class VimRecipe(editor_session.ViRecipe):
    PROGRAM = "vim"
    CONFIG = ".vimrc"
    RECIPE = "vim"
    COPY = "\\y"
    PASTE = "\\p"
    FAILURE_SHOWN = "kovdan /"
    # system() takes standard error with the output.
    NO_TEXT_SHOWN = "kovdan /W: " + no_text("it is empty").decode().strip()

    def test_copy_without_kovdan_on_path_shows_the_failure(self):
        self.write_file("notes.txt", FILE_TEXT)
        # Not even an installed kovdan is found.
        os.unlink(os.path.join(self.bin_dir, "kovdan"))
        self.env["PATH"] = self.bin_dir
        self.start_editor("notes.txt")
        self.type_text("ggVG" + self.COPY)
        self.wait_for_screen("kovdan /R: ")
        self.assertIn("not found", self.screen())


class StoreVimTest(VimRecipe, editor_session.StoreEditorTestCase):
    pass


class X11VimTest(VimRecipe, editor_session.X11EditorTestCase):
    pass


if __name__ == "__main__":
    unittest.main()
