"""Which desktop libraries a run loads: libxcb and libwayland-client are
opened only when their clipboard is chosen, so a run on the store or over
OSC 52 loads neither. Every process of a run is seen through the loader's
own account (LD_DEBUG=files), and the background owner that a desktop run
leaves through its /proc/PID/maps."""

import glob
import os
import re
import tempfile
import unittest

from kovdan_e2e import needs_desktops
from test_diagnostics import DiagnosticsTestCase

XCB = "libxcb.so.1"
WAYLAND = "libwayland-client.so.0"
DESKTOP_LIBRARIES = {XCB, WAYLAND}
SSH = "192.0.2.1 50000 192.0.2.2 22"


def loader_account(folder):
    """The objects the loader loaded, by the names they were asked for,
    from the LD_DEBUG files of every process of the run in folder."""
    loaded = set()
    for path in glob.glob(os.path.join(folder, "loader.*")):
        with open(path, errors="replace") as f:
            loaded |= set(re.findall(r"\bfile=(\S+)", f.read()))
    return loaded


def mapped_desktop_libraries(pid):
    """The desktop libraries in the maps of a running process."""
    with open(f"/proc/{pid}/maps") as f:
        names = {os.path.basename(line.split()[-1]) for line in f if "/" in line}
    return {soname for soname in DESKTOP_LIBRARIES
            if any(name.startswith(soname) for name in names)}


class LoadedLibrariesTest(DiagnosticsTestCase):
    def account_of(self, *args, **options):
        """(exit status, the desktop libraries that the loader loaded) of a
        run, whose account must name the C library: one without it was not
        the loader's."""
        folder = tempfile.mkdtemp(prefix="loader-", dir=self.dir)
        env = self.env
        self.env = dict(env, LD_DEBUG="files", LD_DEBUG_OUTPUT=os.path.join(folder, "loader"))
        try:
            status, _, errors = self.kovdan(*args, **options)
        finally:
            self.env = env
        self.assertEqual(status, 0, errors)
        loaded = loader_account(folder)
        self.assertIn("libc.so.6", loaded)
        return loaded & DESKTOP_LIBRARIES

    def assert_round_trip_loads(self, expected):
        """/R of a text and /W of it back each load the expected desktop
        libraries; so does the owner that /R leaves, if any."""
        source = self.write_file("in.txt", b"loaded libraries\n")
        self.assertEqual(self.account_of("/R", source), expected)
        for owner in self.owners():
            self.assertEqual(mapped_desktop_libraries(owner), expected)
        self.assertEqual(self.account_of("/W", "out.txt"), expected)
        self.assertEqual(self.read_file("out.txt"), b"loaded libraries\n")

    def test_a_store_run_loads_no_desktop_library(self):
        self.assert_round_trip_loads(set())

    def test_an_osc52_run_loads_no_desktop_library(self):
        self.env.update(SSH_CONNECTION=SSH, SSH_TTY="/dev/pts/0")
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        source = self.write_file("in.txt", b"over ssh")
        try:
            self.assertEqual(self.account_of("/R", source, stdin=slave, terminal=True), set())
        finally:
            os.close(slave)
        # The text went to the terminal, so this was an OSC 52 run.
        self.assertIn(b"\x1b]52;c;b3ZlciBzc2g=", os.read(master, 1 << 16))

    @needs_desktops("x11")
    def test_an_x11_run_loads_libxcb_alone(self):
        self.env["DISPLAY"] = self.x_display().name
        self.assert_round_trip_loads({XCB})
        self.assertEqual(len(self.owners()), 1)

    @needs_desktops("wayland")
    def test_a_wayland_run_loads_libwayland_client_alone(self):
        self.env["WAYLAND_DISPLAY"] = self.start_test_compositor().socket
        self.assert_round_trip_loads({WAYLAND})
        self.assertEqual(len(self.owners()), 1)

    @needs_desktops("x11", "wayland")
    def test_a_compositor_without_data_control_leads_to_x11_with_both(self):
        # As on GNOME: the compositor is asked first, XWayland serves.
        self.env["WAYLAND_DISPLAY"] = self.start_test_compositor("--no-data-control").socket
        self.env["DISPLAY"] = self.x_display().name
        self.assert_round_trip_loads({XCB, WAYLAND})


if __name__ == "__main__":
    unittest.main()
