#!/usr/bin/env python3
"""kovdan against wl-copy and wl-paste on the Wayland clipboard, in one run
on a private sway headless with a /tmp of its own (where wl-copy keeps its
copy of the text): for 1 KiB, 1 MiB, 16 MiB, 64 MiB, 256 MiB and 1 GiB,
each trial's text set, then got into a file, a pipe and /dev/null (wall
time and peak memory of each command, and the peak of the process that
serves the text, the median of RUNS), and the latency of 200 small round
trips. wl-copy is given the type, as a user whose xdg-utils would
otherwise guess it for every set does, and runs both ways: forking its
server, and in the foreground. Several kovdan builds may be measured side
by side (NAME=PATH); the first is the one the ratios compare with, the
second the base that "no slower than" means. Writes a table and a plot to
bench/results/. Needs root (sway runs as another user).

usage: bench/wayland_clipboard.py [--runs N] [NAME=]KOVDAN [[NAME=]KOVDAN ...]"""

import argparse
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests", "e2e"),
                os.path.join(HERE, "..", "tests", "e2e", "wayland")]

from bench_report import build  # noqa: E402
from clipboard_bench import (Tool, kovdan_tools, measure, memory_aims, private_tmp,  # noqa: E402
                             speed_aims, write_results)
from processes import become_subreaper, end_leftovers  # noqa: E402
from wayland_session import Sway  # noqa: E402

# Empties the clipboard before every trial.
EMPTY = ["wl-copy", "--clear"]
PEERS = ["wl-copy --type", "wl-copy --foreground"]


def peer_tools():
    """The set takes the text from standard input, the get writes it to
    standard output without the newline wl-paste adds by default."""
    paste = ["wl-paste", "-n"]
    return {
        "wl-copy --type": Tool(lambda source: (["wl-copy", "--type", "text/plain"], source), paste),
        "wl-copy --foreground": Tool(
            lambda source: (["wl-copy", "--foreground", "--type", "text/plain"], source), paste,
            foreground=True),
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
    become_subreaper()
    with tempfile.TemporaryDirectory(prefix="kovdan-bench-") as work:
        sway = Sway(work)
        try:
            env = {"PATH": os.environ["PATH"], "WAYLAND_DISPLAY": sway.socket, "LC_ALL": "C",
                   "HOME": work, "XDG_RUNTIME_DIR": work}
            measured = measure(tools, work, env, sway.process.pid, options.runs, EMPTY)
        finally:
            sway.stop()
            stuck = end_leftovers()
    if stuck:
        sys.exit(f"processes left running after the compositor ended: {stuck}")
    sizes, latency, *_ = measured
    aims = (speed_aims(sizes, latency, reference, base, PEERS, 1.4,
                         [("1 MiB", PEERS[0], 1.15)])
            + memory_aims(sizes, reference))
    write_results("wayland_clipboard", "Wayland clipboard: kovdan and wl-clipboard",
                  "on a private sway 1.7 headless (zwlr_data_control_manager_v1)", measured,
                  aims, options.runs, reference, "splice")


if __name__ == "__main__":
    main()
