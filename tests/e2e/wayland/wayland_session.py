"""A private Wayland compositor for each test, and the peers that use it.

sway headless is the real compositor. It refuses to run as root, so it runs
as the unprivileged user 65534 with a runtime directory of its own inside
the test's folder; the test (root) reaches its socket by path. wl-copy keeps
a copy of its text in a folder it makes under /tmp, so it runs with a /tmp
of its own (a small tmpfs in a private mount namespace) and is handed its
connection as WAYLAND_SOCKET, since the test's folder is under the real
/tmp. Compositors and peers are ended by their pid.
"""

import os
import socket
import subprocess
import time

import processes

NOBODY = 65534
START_TIMEOUT = 30
HELPERS = os.environ.get("KOVDAN_WAYLAND_HELPERS", "")


def helper(name):
    """A program of the tests' own (see CMakeLists.txt)."""
    return os.path.join(HELPERS, name)


def wait_for_socket(process, directory, log):
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"the compositor ended at start: {tail(log)}")
        sockets = [name for name in os.listdir(directory)
                   if name.startswith("wayland-") and not name.endswith(".lock")]
        if sockets:
            return os.path.join(directory, sockets[0])
        time.sleep(0.02)
    processes.stop(process)
    raise RuntimeError(f"the compositor did not start: {tail(log)}")


def tail(log):
    with open(log, "rb") as f:
        return f.read()[-2000:].decode(errors="replace")


def unprivileged_runtime(folder, name):
    """A runtime directory of the compositor's user in the test's folder,
    which that user must be able to pass through."""
    os.chmod(folder, 0o711)
    runtime = os.path.join(folder, name)
    os.mkdir(runtime, 0o700)
    os.chown(runtime, NOBODY, NOBODY)
    return runtime


def start_unprivileged(command, runtime, log, env=None, keep_input=False, stdout=None):
    """Starts a compositor, or a program of its session, as the unprivileged
    user, at home in its runtime directory. What it prints goes to the file
    log, unless stdout names a pipe; its standard input is at its end, or a
    pipe that the caller closes to end it."""
    with open(log, "ab") as output:
        process = subprocess.Popen(
            ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", *command],
            cwd=runtime, env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": runtime,
                              "XDG_RUNTIME_DIR": runtime, **(env or {})},
            stdin=subprocess.PIPE, stdout=stdout or output, stderr=output)
    if not keep_input:
        process.stdin.close()
    return process


class Sway:
    """sway 1.7 headless: wlroots' zwlr_data_control_manager_v1 and a seat."""

    def __init__(self, folder):
        self.runtime = unprivileged_runtime(folder, "sway-run")
        # sway's user must read its config.
        config = os.path.join(folder, "sway-config")
        with open(config, "w") as f:
            f.write("xwayland disable\n")
        os.chmod(config, 0o644)
        self.log = os.path.join(folder, "sway.log")
        self.process = start_unprivileged(
            ["sway", "-c", config], self.runtime, self.log,
            {"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"})
        self.socket = wait_for_socket(self.process, self.runtime, self.log)

    def stop(self):
        processes.stop(self.process)


class TestCompositor:
    """The tests' own compositor (TestCompositor.cpp): a seat and
    ext_data_control_manager_v1, or less, and a selection the test scripts
    through the compositor's standard input."""

    def __init__(self, folder, *options, name="test-compositor"):
        self.socket = os.path.join(folder, name)
        self.log = os.path.join(folder, name + ".log")
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(
                [helper("test-compositor"), self.socket, *options], cwd=folder,
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log)
        self.reports = processes.Lines(self.process.stdout)
        self.expect("ready")

    def command(self, line):
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()

    def report(self, timeout=START_TIMEOUT):
        """The compositor's next report as a list of words; None when it
        says nothing for `timeout` seconds."""
        line = self.reports.line(timeout)
        return None if line is None else line.split()

    def expect(self, word):
        """The compositor's next report, which must begin with `word`."""
        line = self.report()
        if not line or line[0] != word:
            raise AssertionError(f"the compositor said {line} where {word!r} was due: "
                                 f"{tail(self.log)}")
        return line[1:]

    def stop(self):
        processes.stop(self.process)
        self.process.stdin.close()
        self.process.stdout.close()


class WaylandTestCase(processes.DesktopTestCase):
    """A KovdanTestCase whose clipboard is a fresh compositor's. The store's
    XDG_RUNTIME_DIR stays the test's own, and WAYLAND_DISPLAY names the
    compositor's socket by its path."""

    def start_compositor(self, kind=Sway, *options, **named):
        """Starts a compositor that WAYLAND_DISPLAY then names."""
        if kind is not TestCompositor:
            # Real compositors may make their buffers in /dev/shm (wlroots does).
            self.private_shm()
        compositor = kind(self.dir, *options, **named)
        self.peers.add(compositor.process.pid)
        self.addCleanup(self._end_compositor, compositor)
        self.env["WAYLAND_DISPLAY"] = compositor.socket
        return compositor

    def _end_compositor(self, compositor):
        compositor.stop()
        self.assert_no_leftovers()

    def wl_copy(self, data, *options):
        """wl-copy places data as a text; returns once it holds the
        clipboard. Without a type, wl-copy asks xdg-mime where it is
        installed, which calls texts with NUL, Ctrl-Z or a UTF-16 mark
        application/octet-stream."""
        options = ("--type", "text/plain", *options)
        connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        connection.connect(self.env["WAYLAND_DISPLAY"])
        env = dict(self.env, WAYLAND_SOCKET=str(connection.fileno()))
        del env["WAYLAND_DISPLAY"]
        # wl-copy's parent ends once its background child holds the clipboard;
        # the child keeps the parent's output open, so that goes to a file.
        log = self.path("wl-copy.log")
        with open(log, "wb") as errors:
            done = subprocess.run(
                ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                 'mount -t tmpfs -o size=1g,mode=1777 kovdan-wl-copy /tmp && exec wl-copy "$@"',
                 "sh", *options], cwd=self.dir, env=env, input=data, stdout=errors,
                stderr=errors, pass_fds=[connection.fileno()], timeout=processes.TIMEOUT)
        connection.close()
        self.assertEqual(done.returncode, 0, tail(log))

    # The clipboard's peer for the shared desktop cases.
    def peer_places(self, data):
        self.wl_copy(data)

    def peer_reads(self):
        status, text = self.wl_paste()
        self.assertEqual(status, 0)
        return text

    def wl_paste(self, *options):
        """What wl-paste -n reads: (exit status, bytes)."""
        done = self.run_peer("wl-paste", "-n", *options)
        return done.returncode, done.stdout
