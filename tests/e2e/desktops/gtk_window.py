"""A native GTK 3 window that copies and pastes as GTK applications do,
commanded on standard input (window_commands.py)."""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

import window_commands  # noqa: E402

class GtkClipboard:
    def __init__(self, selection):
        self.clipboard = Gtk.Clipboard.get(selection)

    def copy(self, text):
        self.clipboard.set_text(text, -1)
        # A round trip: the compositor has the selection before the window answers.
        Gdk.Display.get_default().sync()

    def paste(self, target):
        # Takes in the offers that the compositor sent before.
        Gdk.Display.get_default().sync()
        # wait_for_text would turn CR LF into LF: the raw type's bytes count.
        contents = self.clipboard.wait_for_contents(Gdk.Atom.intern(target, False))
        return None if contents is None or contents.get_length() < 0 else contents.get_data()


commands = window_commands.Commands(GtkClipboard(Gdk.SELECTION_CLIPBOARD),
                                    GtkClipboard(Gdk.SELECTION_PRIMARY))


def on_input(*_):
    if commands.read():
        return True
    Gtk.main_quit()
    return False


GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
window = Gtk.Window(title="kovdan")
window.set_default_size(200, 100)
window.connect("focus-in-event", lambda *_: window_commands.report("focused"))
window.connect("focus-out-event", lambda *_: window_commands.report("unfocused"))
window.connect("key-press-event", lambda *_: window_commands.report("key"))


def on_realize(*_):
    # Only a window that is shown can get the focus: ready once the first
    # frame is painted and sent.
    clock = window.get_frame_clock()

    def on_first_frame(*_):
        clock.disconnect(first_frame)
        GLib.idle_add(lambda: window_commands.report("ready"))

    first_frame = clock.connect("after-paint", on_first_frame)


window.connect("realize", on_realize)
window.show_all()
Gtk.main()
