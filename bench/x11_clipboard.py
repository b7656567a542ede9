#!/usr/bin/env python3
"""kovdan against xclip and xsel on the X11 CLIPBOARD, in one run on a
private Xvfb with a /tmp of its own: for 1 KiB, 1 MiB, 16 MiB, 64 MiB,
256 MiB and 1 GiB, each trial's text set, then got into a file, a pipe and
/dev/null (wall time and peak memory of each command, and the peak of the
background process that serves the text, the median of RUNS), and the
latency of 200 small round trips. Several kovdan builds may be measured side by side
(NAME=PATH); the first is the one the ratios compare with, the second the
base that "no slower than" means. Writes a table and a plot to
bench/results/. Needs root (the display gets a network namespace of its
own).

usage: bench/x11_clipboard.py [--runs N] [NAME=]KOVDAN [[NAME=]KOVDAN ...]"""

import argparse
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests", "e2e"), os.path.join(HERE, "..", "tests", "e2e", "x11")]

from bench_report import build  # noqa: E402
from clipboard_bench import (Tool, kovdan_tools, measure, memory_aims, private_tmp,  # noqa: E402
                             speed_aims, write_results)
from processes import end_leftovers  # noqa: E402
from x11_session import XDisplay  # noqa: E402

# Empties the clipboard before every trial.
EMPTY = ["xsel", "--clear", "--clipboard"]
PEERS = ["xclip", "xsel"]


def peer_tools():
    """Each as its manual shows it: the text from a file or standard input,
    the get to standard output."""
    return {
        "xclip": Tool(lambda source: (["xclip", "-i", "-selection", "clipboard", source], None),
                      ["xclip", "-o", "-selection", "clipboard"]),
        "xsel": Tool(lambda source: (["xsel", "-i", "-b"], source), ["xsel", "-o", "-b"]),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("builds", nargs="+", type=build, metavar="[NAME=]KOVDAN")
    options = parser.parse_args()
    names = [name for name, _ in options.builds]
    reference, base = names[0], names[1] if len(names) > 1 else None
    tools = {**kovdan_tools(options.builds), **peer_tools()}
    private_tmp(options.builds)
    with tempfile.TemporaryDirectory(prefix="kovdan-bench-") as work:
        with open(os.path.join(work, "Xvfb.log"), "wb") as log:
            display = XDisplay(log)
            try:
                # xsel will not run without a HOME.
                env = {"PATH": os.environ["PATH"], "DISPLAY": display.name, "LC_ALL": "C",
                       "HOME": work}
                measured = measure(tools, work, env, display.server.pid, options.runs, EMPTY)
            finally:
                display.stop()
                stuck = end_leftovers()
    if stuck:
        sys.exit(f"processes left running after the display ended: {stuck}")
    sizes, latency, *_ = measured
    aims = (speed_aims(sizes, latency, reference, base, PEERS, 2.0, [("1 KiB", "xsel", 1.2)])
            + memory_aims(sizes, reference))
    write_results("x11_clipboard", "X11 CLIPBOARD: kovdan, xclip and xsel", "on a private Xvfb",
                  measured, aims, options.runs, reference, "socket")


if __name__ == "__main__":
    main()
