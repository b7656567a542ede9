"""The README's Neovim recipe in a real Neovim: kovdan as the provider of
the + register, and a failure reported by Neovim."""

import unittest

import editor_session


class NeovimRecipe(editor_session.ViRecipe):
    PROGRAM = "nvim"
    CONFIG = ".config/nvim/init.lua"
    RECIPE = "lua"
    COPY = '"+y'
    PASTE = '"+p'
    FAILURE_SHOWN = NO_TEXT_SHOWN = "clipboard: error"


class StoreNeovimTest(NeovimRecipe, editor_session.StoreEditorTestCase):
    pass


class X11NeovimTest(NeovimRecipe, editor_session.X11EditorTestCase):
    pass


if __name__ == "__main__":
    unittest.main()
