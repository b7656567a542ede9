"""Gives mutter's headless seat a keyboard, which it lacks, so that the
focused window gets the keyboard focus and with it the clipboard: a remote
desktop session of mutter's own presses Shift_L once. Run as the
compositor's user on its session bus; the session, and with it the
keyboard, lasts until standard input ends."""

import sys

from gi.repository import Gio, GLib

SERVICE = "org.gnome.Mutter.RemoteDesktop"
SHIFT_L = 0xFFE1

bus = Gio.bus_get_sync(Gio.BusType.SESSION)


def call(path, interface, method, args=None):
    return bus.call_sync(SERVICE, path, interface, method, args, None,
                         Gio.DBusCallFlags.NONE, -1, None)


session = call("/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession").unpack()[0]
call(session, SERVICE + ".Session", "Start")
for pressed in (True, False):
    call(session, SERVICE + ".Session", "NotifyKeyboardKeysym",
         GLib.Variant("(ub)", (SHIFT_L, pressed)))
sys.stdout.write("pressed\n")
sys.stdout.flush()
sys.stdin.read()
call(session, SERVICE + ".Session", "Stop")
