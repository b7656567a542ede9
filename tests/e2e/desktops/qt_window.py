"""A native Qt 5 window that copies and pastes as Qt applications do,
commanded on standard input (window_commands.py)."""

import os
import sys

from PyQt5.QtCore import QSocketNotifier, QTimer
from PyQt5.QtWidgets import QApplication, QLabel

import window_commands

app = QApplication(sys.argv)


class QtClipboard:
    def copy(self, text):
        app.clipboard().setText(text)
        # Sends the selection to the compositor before the window answers.
        app.processEvents()

    def paste(self, target):
        # Takes in the offers that the compositor sent before.
        app.processEvents()
        data = app.clipboard().mimeData()
        return bytes(data.data(target)) if data is not None and data.hasFormat(target) else None


commands = window_commands.Commands(QtClipboard())
notifier = QSocketNotifier(sys.stdin.fileno(), QSocketNotifier.Read)
# At the end of the input the window ends at once: Qt 5's teardown of its
# Wayland event thread now and then waits for ever.
notifier.activated.connect(lambda _: commands.read() or os._exit(0))
app.focusWindowChanged.connect(
    lambda window: window_commands.report("focused" if window else "unfocused"))


class Window(QLabel):
    """Says it is ready once its first frame is on the screen: only a
    window that is shown can get the focus."""

    shown = False

    def paintEvent(self, event):
        super().paintEvent(event)
        if not self.shown:
            self.shown = True
            QTimer.singleShot(0, lambda: window_commands.report("ready"))

    def keyPressEvent(self, event):
        window_commands.report("key")
        super().keyPressEvent(event)


window = Window("kovdan")
window.resize(200, 100)
window.show()
app.exec_()
