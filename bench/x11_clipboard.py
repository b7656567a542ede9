#!/usr/bin/env python3
"""kovdan against xclip and xsel on the X11 CLIPBOARD, in one run on a
private Xvfb: set alone and set then get of 1 KiB, 1 MiB, 64 MiB and
256 MiB (wall time and peak memory of each command, and the peak of the
background process that serves the text, the median of RUNS), and the
latency of 200 small round trips. Several kovdan builds may be measured side
by side (NAME=PATH); the first is the one the ratios compare with. Writes a
table and a plot to bench/results/. Needs root (the display gets a network
namespace of its own).

usage: bench/x11_clipboard.py [--runs N] [NAME=]KOVDAN [[NAME=]KOVDAN ...]"""

import argparse
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests", "e2e"), os.path.join(HERE, "..", "tests", "e2e", "x11")]

from bench_report import build  # noqa: E402
from clipboard_bench import aim, kovdan_tools, measure, memory_aims, write_results  # noqa: E402
from processes import end_leftovers  # noqa: E402
from x11_session import XDisplay  # noqa: E402


def peer_tools():
    """The set command takes the text from the file `source` or standard
    input; every get, kovdan's too, writes to standard output, redirected to
    `target` (kovdan /W into a named file also replaces it so that it
    outlives a crash, which bench/store_round_trip.py measures)."""
    return {
        "xclip": (lambda source: (["xclip", "-i", "-selection", "clipboard", source], None),
                  lambda target: (["xclip", "-o", "-selection", "clipboard"], target)),
        "xsel": (lambda source: (["xsel", "-i", "-b"], source),
                 lambda target: (["xsel", "-o", "-b"], target)),
    }


def aims(sizes, latency, reference):
    """The design's aims, each with whether this run met it."""
    found = []

    def add(text, met):
        found.append(aim(text, met))

    for label in ("64 MiB", "256 MiB"):
        ours, xclip = sizes[label][reference], sizes[label]["xclip"]
        if ours and xclip:
            times = (xclip["set"] + xclip["get"]) / (ours["set"] + ours["get"])
            add(f"set then get of {label} at least 1.3x faster than xclip ({times:.2f}x)",
                times >= 1.3)
    for label, by_tool in sizes.items():
        ours, xclip = by_tool[reference], by_tool["xclip"]
        if ours and xclip:
            add(f"set of {label} faster than xclip's ({xclip['set'] / ours['set']:.2f}x)",
                ours["set"] < xclip["set"])
    add(f"small round trip no slower than xsel's ({latency['xsel'] / latency[reference]:.2f}x)",
        latency[reference] <= latency["xsel"])
    return found + memory_aims(sizes, reference)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("builds", nargs="+", type=build, metavar="[NAME=]KOVDAN")
    options = parser.parse_args()
    reference = options.builds[0][0]
    tools = {**kovdan_tools(options.builds, to_standard_output=True), **peer_tools()}
    display = XDisplay()
    try:
        with tempfile.TemporaryDirectory(prefix="kovdan-bench-") as work:
            # xsel will not run without a HOME.
            env = {"PATH": os.environ["PATH"], "DISPLAY": display.name, "LC_ALL": "C", "HOME": work}
            measured = measure(tools, work, env, display.server.pid, options.runs)
    finally:
        display.stop()
        stuck = end_leftovers()
    if stuck:
        sys.exit(f"processes left running after the display ended: {stuck}")
    write_results("x11_clipboard", "X11 CLIPBOARD: kovdan, xclip and xsel", "on a private Xvfb",
                  measured, aims(measured[0], measured[1], reference), options.runs, reference)


if __name__ == "__main__":
    main()
