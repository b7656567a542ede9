#!/usr/bin/env python3
"""kovdan against wl-copy and wl-paste on the Wayland clipboard, in one run
on a private sway headless: set alone and set then get of 1 KiB, 1 MiB,
64 MiB and 256 MiB (wall time and peak memory of each command, and the peak
of the background process that serves the text, the median of RUNS), and
the latency of 200 small round trips. Every get writes to standard output,
redirected to a file. The run has a /tmp of its own (a tmpfs in a private
mount namespace), where wl-copy keeps its copy of the text. Several kovdan
builds may be measured side by side (NAME=PATH); the first is the one the
ratios compare with. Writes a table and a plot to bench/results/. Needs
root (sway runs as another user).

usage: bench/wayland_clipboard.py [--runs N] [NAME=]KOVDAN [[NAME=]KOVDAN ...]"""

import argparse
import ctypes
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests", "e2e"),
                os.path.join(HERE, "..", "tests", "e2e", "wayland")]

from bench_report import build  # noqa: E402
from clipboard_bench import aim, kovdan_tools, measure, memory_aims, write_results  # noqa: E402
from kovdan_e2e import checked, libc  # noqa: E402
from processes import become_subreaper, end_leftovers  # noqa: E402
from wayland_session import Sway  # noqa: E402

CLONE_NEWNS = 0x00020000
MS_REC = 0x4000
MS_PRIVATE = 1 << 18


def peer_tools():
    """The set command takes the text from standard input, the get command
    writes to standard output."""
    return {
        "wl-clipboard": (lambda source: (["wl-copy"], source),
                         lambda target: (["wl-paste", "-n"], target)),
    }


def private_tmp():
    """A /tmp of this process's own, gone with the last process that uses it."""
    checked(libc.unshare(CLONE_NEWNS))
    checked(libc.mount(b"none", b"/", None, MS_REC | MS_PRIVATE, None))
    checked(libc.mount(b"kovdan-bench", b"/tmp", b"tmpfs", 0, b"size=2g,mode=1777"))


def aims(sizes, latency, reference):
    """The design's aims, each with whether this run met it."""
    found = []
    for label, by_tool in sizes.items():
        ours, theirs = by_tool[reference], by_tool["wl-clipboard"]
        if ours and theirs:
            times = (theirs["set"] + theirs["get"]) / (ours["set"] + ours["get"])
            found.append(aim(f"set then get of {label} faster than wl-clipboard's ({times:.2f}x)",
                             times > 1))
    found.append(aim(f"small round trip no slower than wl-clipboard's "
                     f"({latency['wl-clipboard'] / latency[reference]:.2f}x)",
                     latency[reference] <= latency["wl-clipboard"]))
    return found + memory_aims(sizes, reference)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("builds", nargs="+", type=build, metavar="[NAME=]KOVDAN")
    options = parser.parse_args()
    reference = options.builds[0][0]
    tools = {**kovdan_tools(options.builds, to_standard_output=True), **peer_tools()}
    libc.mount.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong,
                           ctypes.c_char_p]
    private_tmp()
    become_subreaper()
    with tempfile.TemporaryDirectory(prefix="kovdan-bench-") as work:
        sway = Sway(work)
        try:
            env = {"PATH": os.environ["PATH"], "WAYLAND_DISPLAY": sway.socket, "LC_ALL": "C",
                   "HOME": work, "XDG_RUNTIME_DIR": work}
            measured = measure(tools, work, env, sway.process.pid, options.runs)
        finally:
            sway.stop()
            stuck = end_leftovers()
    if stuck:
        sys.exit(f"processes left running after the compositor ended: {stuck}")
    write_results("wayland_clipboard", "Wayland clipboard: kovdan and wl-clipboard",
                  "on a private sway 1.7 headless (zwlr_data_control_manager_v1)", measured,
                  aims(measured[0], measured[1], reference), options.runs, reference)


if __name__ == "__main__":
    main()
