#!/usr/bin/env python3
"""Times what the OSC 52 copy adds to kovdan /R over SSH: the same /R on the
headless store, on a pty of the benchmark's own as the controlling terminal,
with and without SSH_TTY, runs interleaved, the median of each. A thread
drains the pty as fast as a terminal emulator could. Texts: 1 MiB (above
the limit, so only the decision is paid) and the largest text sent. For
scale, the cost of the pty itself: cat of the same sequence to /dev/tty,
less that of cat of nothing.

usage: bench/osc52_copy.py KOVDAN [RUNS]"""

import base64
import fcntl
import os
import statistics
import subprocess
import sys
import tempfile
import termios
import threading
import time

LIMIT = 786426


def drain(master, received):
    while True:
        try:
            piece = os.read(master, 1 << 16)
        except OSError:
            return
        if not piece:
            return
        received[0] += len(piece)


def timed_run(command, env):
    """Seconds from start to exit of command on a fresh pty; bytes the pty got."""
    master, slave = os.openpty()
    received = [0]
    reader = threading.Thread(target=drain, args=(master, received))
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
    return seconds, received[0]


def main():
    kovdan = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    with tempfile.TemporaryDirectory(prefix="kovdan-bench-") as work:
        runtime = os.path.join(work, "run")
        os.mkdir(runtime, 0o700)
        local = {"PATH": os.environ["PATH"], "XDG_RUNTIME_DIR": runtime}
        remote = dict(local, SSH_TTY="/dev/pts/0")
        print(f"median of {runs} runs, seconds")
        print(f"{'text bytes':>10} {'local /R':>9} {'SSH /R':>9} {'added':>8} {'ratio':>6} "
              f"{'sent bytes':>11} {'cat to pty':>11}")
        for size in (1 << 20, LIMIT):
            source = os.path.join(work, f"in-{size}.txt")
            with open(source, "wb") as f:
                f.write(((bytes(range(0x20, 0x7F)) + b"\r\n") * (size // 97 + 1))[:size])
            sequence = os.path.join(work, f"osc52-{size}")
            with open(source, "rb") as text, open(sequence, "wb") as f:
                f.write(b"\x1b]52;c;" + base64.b64encode(text.read()) + b"\x07")
            samples = {"local": [], "remote": [], "cat": [], "nothing": []}
            sent = 0
            for _ in range(runs):
                samples["local"].append(timed_run([kovdan, "/R", source], local)[0])
                seconds, sent = timed_run([kovdan, "/R", source], remote)
                samples["remote"].append(seconds)
                samples["cat"].append(timed_run(["sh", "-c", f"cat {sequence} >/dev/tty"], local)[0])
                samples["nothing"].append(timed_run(["sh", "-c", "cat </dev/null >/dev/tty"], local)[0])
            median = {name: statistics.median(values) for name, values in samples.items()}
            plain, over = median["local"], median["remote"]
            print(f"{size:>10} {plain:>9.4f} {over:>9.4f} {over - plain:>8.4f} "
                  f"{over / plain:>6.2f} {sent:>11} {median['cat'] - median['nothing']:>11.4f}")


if __name__ == "__main__":
    main()
