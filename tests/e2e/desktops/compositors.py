"""The compositors of the desktops besides sway, headless, each run as the
unprivileged user with a runtime directory of its own in the test's folder:
KWin, mutter with its Xwayland, and weston. Each is ended by its pid."""

import glob
import os
import shutil
import subprocess
import time

import processes
from kovdan_e2e import copy_for_other_users
from wayland_session import (START_TIMEOUT, start_unprivileged, tail, unprivileged_runtime,
                             wait_for_socket)

HERE = os.path.dirname(os.path.abspath(__file__))
# The toolkits' bindings are Debian packages, made for Debian's interpreter.
SYSTEM_PYTHON = "/usr/bin/python3"


class CannotStart(Exception):
    """A compositor that this machine cannot run."""


class KWin:
    """kwin_wayland 5.27 on its virtual backend: wlr data-control, and a seat
    with a keyboard that gives the newest window the focus."""

    def __init__(self, folder):
        self.runtime = unprivileged_runtime(folder, "kwin-run")
        # The installed binary carries a file capability that a container's
        # bounding set may refuse to exec; a copy has none. KWin loads its
        # own Qt platform plugin only into a program of its own name.
        programs = os.path.join(folder, "kwin")
        os.mkdir(programs, 0o755)
        binary = shutil.copy(shutil.which("kwin_wayland"), programs)
        self.log = os.path.join(folder, "kwin.log")
        self.process = start_unprivileged(
            [binary, "--virtual", "--socket", "wayland-0", "--no-lockscreen",
             "--no-global-shortcuts"], self.runtime, self.log)
        try:
            self.socket = wait_for_socket(self.process, self.runtime, self.log)
        except RuntimeError as error:
            raise CannotStart(str(error)) from error

    def stop(self):
        processes.stop(self.process)


class Mutter:
    """mutter 43 headless, as GNOME runs it, with Xwayland and a session bus
    of its own. It offers no data-control: X11 programs reach the clipboard
    through Xwayland's CLIPBOARD, which mutter bridges to Wayland windows.
    Xwayland's sockets go to /tmp/.X11-unix, which the test must give a /tmp
    and a network namespace of its own."""

    def __init__(self, folder):
        self.runtime = unprivileged_runtime(folder, "mutter-run")
        self.log = os.path.join(folder, "mutter.log")
        self.bus_address = "unix:path=" + os.path.join(self.runtime, "bus")
        self.process = None
        self.bus = start_unprivileged(
            ["dbus-daemon", "--session", "--nofork", "--address", self.bus_address,
             "--print-address"], self.runtime, self.log, stdout=subprocess.PIPE)
        if processes.Lines(self.bus.stdout).line(START_TIMEOUT) is None:
            self.stop()
            raise RuntimeError(f"the session bus did not start: {tail(self.log)}")
        self.process = start_unprivileged(
            ["mutter", "--headless", "--wayland", "--virtual-monitor", "1280x720",
             "--wayland-display", "wayland-0"], self.runtime, self.log, self.session_env())
        try:
            self.socket = wait_for_socket(self.process, self.runtime, self.log)
            self.display, self.xauthority = self._wait_for_xwayland()
        except RuntimeError:
            self.stop()
            raise

    def session_env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.bus_address, "GSETTINGS_BACKEND": "memory"}

    def _wait_for_xwayland(self):
        """The public display, the lower of the two that mutter opens, and
        the cookie that its clients need."""
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            displays = sorted(int(name[1:]) for name in os.listdir("/tmp/.X11-unix")
                              if name[:1] == "X" and name[1:].isdigit())
            cookies = glob.glob(os.path.join(self.runtime, ".mutter-Xwaylandauth.*"))
            if displays and cookies:
                return f":{displays[0]}", cookies[0]
            time.sleep(0.02)
        raise RuntimeError(f"mutter started no Xwayland: {tail(self.log)}")

    def press_a_key(self):
        """A keyboard on mutter's seat, which has none, so that the focused
        window gets the keyboard focus and with it the clipboard's offers;
        the keyboard lasts until the returned process's input is closed."""
        script = copy_for_other_users(os.path.join(HERE, "mutter_keyboard.py"), self.runtime)
        keyboard = start_unprivileged([SYSTEM_PYTHON, script], self.runtime, self.log,
                                      self.session_env(), keep_input=True, stdout=subprocess.PIPE)
        if processes.Lines(keyboard.stdout).line(START_TIMEOUT) != "pressed":
            raise RuntimeError(f"mutter gave no keyboard: {tail(self.log)}")
        return keyboard

    def stop(self):
        if self.process is not None:
            processes.stop(self.process)
        processes.stop(self.bus)
        self.bus.stdout.close()


class Weston:
    """weston 10 headless: a compositor without a seat and without
    data-control, so without a clipboard for any program but its windows."""

    def __init__(self, folder):
        self.runtime = unprivileged_runtime(folder, "weston-run")
        self.log = os.path.join(folder, "weston.log")
        self.process = start_unprivileged(
            ["weston", "--backend=headless-backend.so", "--socket=wayland-0", "--idle-time=0"],
            self.runtime, self.log)
        self.socket = wait_for_socket(self.process, self.runtime, self.log)

    def stop(self):
        processes.stop(self.process)
