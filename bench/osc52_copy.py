#!/usr/bin/env python3
"""What the OSC 52 copy adds to kovdan /R over SSH: the same /R on the
headless store, on a pty of the benchmark's own as the controlling
terminal, without and with SSH_TTY, runs interleaved, the median of RUNS. A
thread drains the pty as fast as a terminal emulator could. Texts: 1 MiB
(above the limit, so only the decision is paid) and the largest text sent.
For scale, the pty's own cost: cat of the same sequence to /dev/tty, less
cat of nothing. Several kovdan builds may be measured side by side
(NAME=PATH). Writes a table to bench/results/.

usage: bench/osc52_copy.py [--runs N] [NAME=]KOVDAN [[NAME=]KOVDAN ...]"""

import argparse
import base64
import os
import statistics
import subprocess
import tempfile

from bench_report import build, write_report
from pty_session import sent, timed_on_pty

LIMIT = 786426
SIZES = (1 << 20, LIMIT)


def drain(master, received):
    for piece in sent(master):
        received[0] += len(piece)


def timed_run(command, env):
    """(seconds from start to exit of command on a fresh pty, bytes the pty got)."""
    received = [0]
    seconds = timed_on_pty(command, env, lambda master: drain(master, received))
    return seconds, received[0]


def write_texts(work):
    """{size: (text file, file of its sequence)}"""
    files = {}
    for size in SIZES:
        text = ((bytes(range(0x20, 0x7F)) + b"\r\n") * (size // 97 + 1))[:size]
        paths = (os.path.join(work, f"in-{size}.txt"), os.path.join(work, f"osc52-{size}"))
        with open(paths[0], "wb") as f:
            f.write(text)
        with open(paths[1], "wb") as f:
            f.write(b"\x1b]52;c;" + base64.b64encode(text) + b"\x07")
        files[size] = paths
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=31)
    parser.add_argument("builds", nargs="+", type=build, metavar="[NAME=]KOVDAN")
    options = parser.parse_args()
    lines = [
        "# OSC 52 copy over SSH: what it adds to /R",
        "",
        f"`bench/osc52_copy.py`, the median of {options.runs} runs of `/R` on the headless",
        "store, with a pty of the benchmark's own as the controlling terminal, without",
        "(local) and with `SSH_TTY` (SSH); \"cat to pty\" is the pty's own cost for the",
        "same sequence.",
        "",
        "| build | text bytes | local /R | SSH /R | added | ratio | sent bytes | cat to pty |",
        "|---|---|---|---|---|---|---|---|",
    ]
    with tempfile.TemporaryDirectory(prefix="kovdan-bench-") as work:
        files = write_texts(work)
        plain = {"PATH": os.environ["PATH"]}
        for name, path in options.builds:
            runtime = os.path.join(work, f"run-{name}")
            os.mkdir(runtime, 0o700)
            local = dict(plain, XDG_RUNTIME_DIR=runtime)
            remote = dict(local, SSH_TTY="/dev/pts/0")
            for size, (source, sequence) in files.items():
                samples = {"local": [], "remote": [], "cat": [], "nothing": []}
                sent = 0
                for _ in range(options.runs):
                    samples["local"].append(timed_run([path, "/R", source], local)[0])
                    seconds, sent = timed_run([path, "/R", source], remote)
                    samples["remote"].append(seconds)
                    samples["cat"].append(timed_run(["sh", "-c", f"cat {sequence} >/dev/tty"],
                                                    plain)[0])
                    samples["nothing"].append(timed_run(["sh", "-c", "cat </dev/null >/dev/tty"],
                                                        plain)[0])
                median = {label: statistics.median(values) for label, values in samples.items()}
                local_ms, remote_ms = median["local"] * 1000, median["remote"] * 1000
                pty_ms = (median["cat"] - median["nothing"]) * 1000
                lines.append(f"| {name} | {size:,} | {local_ms:.1f} ms | {remote_ms:.1f} ms | "
                             f"{remote_ms - local_ms:.1f} ms | {remote_ms / local_ms:.2f} | "
                             f"{sent:,} | {pty_ms:.1f} ms |")
    write_report("osc52_copy.md", lines)


if __name__ == "__main__":
    main()
