"""A command run on a fresh pty of the benchmark's own, as its controlling
terminal, with the terminal's side played by a thread."""

import fcntl
import os
import subprocess
import termios
import threading
import time


def sent(master):
    """What the command sends to the pty, piece by piece, until it lets the
    pty go."""
    while True:
        try:
            piece = os.read(master, 1 << 16)
        except OSError:
            return
        if not piece:
            return
        yield piece


def timed_on_pty(command, env, terminal):
    """Seconds from the start of command to its exit; terminal(master) reads
    and answers the pty until the command lets it go."""
    master, slave = os.openpty()
    reader = threading.Thread(target=terminal, args=(master,))
    reader.start()
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True, pass_fds=[slave],
                               preexec_fn=lambda: fcntl.ioctl(slave, termios.TIOCSCTTY, 0))
    os.close(slave)
    status = process.wait()
    seconds = time.perf_counter() - start
    reader.join()
    os.close(master)
    if status != 0:
        raise RuntimeError(f"{command} ended with {status}")
    return seconds
