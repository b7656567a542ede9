#!/usr/bin/env python3
"""What asking the terminal costs kovdan /W over SSH, against reading the
headless store, the median of RUNS runs interleaved:

- on a pty of the benchmark's own that answers only the device attributes
  (a terminal that keeps its clipboard to itself: the store at once), and
  on one that answers nothing (the store after the bound), each against /W
  of the same store without SSH;
- 1 MiB through a real xterm (allowWindowOps) on an Xvfb, whose CLIPBOARD
  xclip holds: the time from the start of /W to its exit, the last byte
  written, against /W of the same 1 MiB from the store, both run inside the
  xterm.

Runs as root: it enters a network and mount namespace of its own, with a
/tmp of its own, so that its display is no other program's. Writes a
table to bench/results/.

usage: bench/osc52_paste.py [--runs N] [NAME=]KOVDAN [[NAME=]KOVDAN ...]"""

import argparse
import json
import os
import select
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

from bench_report import build, write_report
from pty_session import sent, timed_on_pty

QUERY = b"\x1b]52;c;?\x07\x1b[c"
ATTRIBUTES = b"\x1b[?64;1;2;6;9;15;18;21;22c"
ONE_MIB = bytes(b"abcdefghijklmnopqrstuvwxyz0123456789"[i % 36] for i in range(1 << 20))
# The store's text of the same size, which no answer of the terminal's is.
STORED_MIB = ONE_MIB.upper()
SSH = {"SSH_CONNECTION": "10.0.0.2 52000 10.0.0.1 22"}
INSIDE = "KOVDAN_BENCH_NAMESPACES"


def answer(master, reply):
    """Reads the pty until it is let go; answers the question with reply."""
    received = b""
    for piece in sent(master):
        received += piece
        if reply and QUERY in received:
            os.write(master, reply)
            reply = b""


def timed(command, env):
    """Seconds from the start of command to its exit, on the caller's
    terminal."""
    start = time.perf_counter()
    subprocess.run(command, env=env, check=True, stdin=subprocess.DEVNULL)
    return time.perf_counter() - start


def place(kovdan, text, env, work):
    source = os.path.join(work, "stored.txt")
    with open(source, "wb") as f:
        f.write(text)
    subprocess.run([kovdan, "/R", source], env=env, check=True, start_new_session=True,
                   stdin=subprocess.DEVNULL)


def in_xterm(options):
    """Inside the xterm: /W of the terminal's clipboard and of the store,
    interleaved; the medians go to the results file."""
    out = os.path.join(options.work, "out.txt")
    env = {"PATH": os.environ["PATH"], "XDG_RUNTIME_DIR": options.runtime}
    samples = {"terminal": [], "store": []}
    for _ in range(options.runs):
        for label, run_env, expected in (("terminal", dict(env, **SSH), ONE_MIB),
                                         ("store", env, STORED_MIB)):
            samples[label].append(timed([options.kovdan, "/W", out], run_env))
            with open(out, "rb") as f:
                if f.read() != expected:
                    raise RuntimeError(f"the {label}'s run wrote another text")
    with open(options.results, "w") as f:
        json.dump({label: statistics.median(values) for label, values in samples.items()}, f)


def start_display(log):
    reader, writer = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(writer), "-nolisten", "tcp",
                               "-nolisten", "unix", "-noreset", "-screen", "0", "640x480x8"],
                              pass_fds=[writer], stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    os.close(writer)
    number = b""
    while not number.endswith(b"\n"):
        if not select.select([reader], [], [], 30)[0]:
            raise RuntimeError("Xvfb did not start")
        number += os.read(reader, 16)
    os.close(reader)
    return server, ":" + number.decode().strip()


def through_xterm(kovdan, runs, work, runtime):
    """The medians of /W in an xterm whose CLIPBOARD holds 1 MiB."""
    log = open(os.path.join(work, "x.log"), "ab")
    server, display = start_display(log)
    env = {"PATH": os.environ["PATH"], "DISPLAY": display, "HOME": work}
    holder = subprocess.Popen(["xclip", "-i", "-selection", "clipboard", "-quiet"], env=env,
                              stdin=subprocess.PIPE, stdout=log, stderr=subprocess.PIPE)
    holder.stdin.write(ONE_MIB)
    holder.stdin.close()
    holder.stderr.readline()
    results = os.path.join(work, "xterm.json")
    inside = (f"env -u DISPLAY {shlex.quote(sys.executable)} {shlex.quote(__file__)} --xterm "
              f"--runs {runs} --work {shlex.quote(work)} --runtime {shlex.quote(runtime)} "
              f"--results {shlex.quote(results)} {shlex.quote(kovdan)} "
              f"2>>{shlex.quote(os.path.join(work, 'inside.log'))}")
    xterm = subprocess.Popen(["xterm", "-xrm", "XTerm*allowWindowOps: true", "-e", "sh", "-c",
                              inside], env=env, stdout=log, stderr=log)
    try:
        xterm.wait(timeout=600)
    finally:
        for process in (xterm, holder, server):
            if process.poll() is None:
                process.kill()
                process.wait()
    with open(results) as f:
        return json.load(f)


def measure(options):
    lines = [
        "# OSC 52 paste over SSH: what asking the terminal costs /W",
        "",
        f"`bench/osc52_paste.py`, the median of {options.runs} runs interleaved (the silent",
        "terminal: 5), from the start of `/W` to its exit, the last byte written.",
        "\"store\" is the same `/W` without SSH, of the same text in the headless store.",
        "",
        "| build | terminal | text bytes | store /W | SSH /W | added | ratio |",
        "|---|---|---|---|---|---|---|",
    ]
    with tempfile.TemporaryDirectory(prefix="kovdan-bench-") as work:
        for name, path in options.builds:
            runtime = os.path.join(work, f"run-{name}")
            os.mkdir(runtime, 0o700)
            env = {"PATH": os.environ["PATH"], "XDG_RUNTIME_DIR": runtime}
            place(path, b"x" * 72, env, work)
            out = os.path.join(work, "out.txt")
            for label, reply, runs in (("pty, device attributes only", ATTRIBUTES, options.runs),
                                       ("pty, silent", b"", 5)):
                store, remote = [], []
                for _ in range(runs):
                    store.append(timed_on_pty([path, "/W", out], env, lambda master: answer(master, b"")))
                    remote.append(timed_on_pty([path, "/W", out], dict(env, **SSH),
                                               lambda master: answer(master, reply)))
                local_ms = statistics.median(store) * 1000
                remote_ms = statistics.median(remote) * 1000
                lines.append(f"| {name} | {label} | 72 | {local_ms:.1f} ms | {remote_ms:.1f} ms "
                             f"| {remote_ms - local_ms:.1f} ms | {remote_ms / local_ms:.2f} |")
            place(path, STORED_MIB, env, work)
            medians = through_xterm(path, options.runs, work, runtime)
            local_ms, remote_ms = medians["store"] * 1000, medians["terminal"] * 1000
            lines.append(f"| {name} | xterm 379, allowWindowOps | {len(ONE_MIB):,} | "
                         f"{local_ms:.1f} ms | {remote_ms:.1f} ms | {remote_ms - local_ms:.1f} ms "
                         f"| {remote_ms / local_ms:.2f} |")
    write_report("osc52_paste.md", lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--xterm", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--work", help=argparse.SUPPRESS)
    parser.add_argument("--runtime", help=argparse.SUPPRESS)
    parser.add_argument("--results", help=argparse.SUPPRESS)
    parser.add_argument("builds", nargs="+", metavar="[NAME=]KOVDAN")
    options = parser.parse_args()
    if options.xterm:
        options.kovdan = options.builds[0]
        in_xterm(options)
        return
    options.builds = [build(argument) for argument in options.builds]
    if os.environ.get(INSIDE) != "1":
        # A display of its own: its own network namespace for X's abstract
        # sockets, its own /tmp for the server's lock file.
        os.execvpe("unshare", ["unshare", "--net", "--mount", "--propagation", "private", "sh",
                               "-c", 'mount -t tmpfs -o size=1g,mode=1777 kovdan-bench /tmp && '
                               'exec "$@"', "sh", sys.executable, *sys.argv],
                   dict(os.environ, **{INSIDE: "1"}))
    measure(options)


if __name__ == "__main__":
    main()
