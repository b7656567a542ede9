"""The README's tmux recipe in a real tmux: copy mode's y hands the
selection to kovdan, prefix ] pastes kovdan's clipboard into the pane, and
a failed paste shows kovdan's message."""

import shlex
import unittest

import editor_session
import kovdan_e2e

# Lines on the screen, selected from the first one's start to the last
# one's end, which tmux copies with the last line's newline.
SCREEN_LINES = "one\ntwo words ✓\nthree\n".encode()
# run-shell shows the message that the recipe sends to standard output.
NO_TEXT_SHOWN = kovdan_e2e.no_text("it is empty").decode().strip()
# Typed into a terminal by the paste, so no control bytes but the newlines.
PASTED_TEXT = "alpha\nbeta γ\ngamma".encode()


class TmuxRecipe:
    def start_tmux(self, command):
        """A tmux with the recipe, attached in the test's terminal, so that
        the keys typed there go through its key bindings."""
        config = self.write_home_file(".tmux.conf", kovdan_e2e.readme_recipe("tmux"))
        self.user_tmux = self.path("user-tmux.socket")
        self.end_with_test(self.user_tmux)
        self.start_terminal(
            shlex.join(["tmux", "-S", self.user_tmux, "-f", config, "new-session", command]))
        self.wait_for_screen("[0] 0:")

    def press(self, key, state):
        """Presses a key and waits for its effect on copy mode: "in-mode
        x,y selection" as tmux shows them. tmux may drop keys that arrive
        while a key binding's command waits to run, and a person would see
        the cursor move before pressing the next key."""
        self.type_keys(key)
        self.wait_for(lambda: self.tmux(
            "display", "-p", "#{pane_in_mode} #{copy_cursor_x},#{copy_cursor_y} "
            "#{selection_present}", socket=self.user_tmux).strip() == state, f"{key} pressed")

    def test_copy_mode_y_reaches_kovdan(self):
        self.write_file("lines.txt", SCREEN_LINES)
        self.start_tmux("cat lines.txt; exec cat")
        self.wait_for_screen("three")
        self.type_keys("C-b")
        self.press("[", "1 0,3 0")
        self.press("g", "1 0,0 0")
        self.press("Space", "1 0,0 1")
        self.press("j", "1 0,1 1")
        self.press("j", "1 0,2 1")
        self.press("$", "1 5,2 1")
        self.press("y", "0 ,")
        self.wait_for_clipboard(SCREEN_LINES)
        self.assertEqual(self.clipboard_text(), (0, SCREEN_LINES, b""))

    def test_paste_gives_kovdan_text(self):
        self.put_clipboard(PASTED_TEXT)
        self.start_tmux("exec cat > pasted")
        self.type_keys("C-b", "]")
        # The terminal hands cat whole lines; the last one goes with C-d.
        self.wait_for(lambda: self.read_file("pasted") == PASTED_TEXT[:PASTED_TEXT.rindex(b"\n") + 1],
                      "the paste")
        self.type_keys("C-d")
        self.wait_for(lambda: self.read_file("pasted") == PASTED_TEXT, "the last line")

    def test_paste_of_no_text_shows_the_message(self):
        self.start_tmux("exec cat > pasted")
        self.type_keys("C-b", "]")
        self.wait_for_screen(NO_TEXT_SHOWN)
        self.assertEqual(self.read_file("pasted"), b"")


class StoreTmuxTest(TmuxRecipe, editor_session.StoreEditorTestCase):
    pass


class X11TmuxTest(TmuxRecipe, editor_session.X11EditorTestCase):
    pass


if __name__ == "__main__":
    unittest.main()
