#!/usr/bin/env python3
"""kovdan against xclip and xsel on the X11 CLIPBOARD, in one run on a
private Xvfb: set then get of 1 KiB, 1 MiB, 64 MiB and 256 MiB (wall time
and peak memory of each command, the median of RUNS), and the latency of
200 small round trips. Writes a table and a plot to
bench/results/. Needs root (the display gets a network namespace of its own).

usage: bench/x11_clipboard.py KOVDAN [RUNS]"""

import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests", "e2e"), os.path.join(HERE, "..", "tests", "e2e", "x11")]

from processes import children, end_leftovers, process_status  # noqa: E402
from x11_session import XDisplay  # noqa: E402
from sized_texts import KIB, MIB, sized_text  # noqa: E402

SIZES = {"1 KiB": KIB, "1 MiB": MIB, "64 MiB": 64 * MIB, "256 MiB": 256 * MIB}
ROUND_TRIPS = 200
RESULTS = os.path.join(HERE, "results")
# A peer that has not finished by then has failed at that size (xsel hangs
# reading 256 MiB from xsel).
COMMAND_TIMEOUT = 60


def tools(kovdan):
    """name -> (set command, get command); the text comes from the file
    `source` or standard input, and the get writes to `target` or stdout."""
    return {
        "kovdan": (lambda source: ([kovdan, "/R", source], None),
                   lambda target: ([kovdan, "/W", target], None)),
        "xclip": (lambda source: (["xclip", "-i", "-selection", "clipboard", source], None),
                  lambda target: (["xclip", "-o", "-selection", "clipboard"], target)),
        "xsel": (lambda source: (["xsel", "-i", "-b"], source),
                 lambda target: (["xsel", "-o", "-b"], target)),
    }


def run_watched(command, env, stdin=None, stdout=None):
    """Runs a command to its end; returns its wall time in seconds."""
    with open(stdin or os.devnull, "rb") as given, open(stdout or os.devnull, "wb") as taken:
        start = time.monotonic()
        # A group of its own, so that a command that hangs can be ended whole.
        process = subprocess.Popen(command, env=env, stdin=given, stdout=taken,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        # wait() with a timeout polls at growing intervals, which would round
        # the times to steps of milliseconds; the watchdog lets it block.
        watchdog = threading.Timer(COMMAND_TIMEOUT, os.killpg, (process.pid, signal.SIGKILL))
        watchdog.start()
        status = process.wait()
        seconds = time.monotonic() - start
        watchdog.cancel()
    if status != 0:
        raise subprocess.CalledProcessError(status, command)
    return seconds


def timed(command, env, work, stdin=None, stdout=None):
    """(seconds, peak MiB) of one command. The peak comes from /usr/bin/time
    -v; its clock counts hundredths, too coarse for small texts, so the time
    is taken here (the timer's own start is in every tool's figure alike)."""
    # The report goes to a file: a peer's background process keeps the
    # standard error it was given, and a pipe would wait for it to end.
    report_path = os.path.join(work, "time-report")
    seconds = run_watched(["/usr/bin/time", "-o", report_path, "-v", *command], env, stdin, stdout)
    with open(report_path) as f:
        report = dict(line.strip().rsplit(": ", 1) for line in f if ": " in line)
    return seconds, int(report["Maximum resident set size (kbytes)"]) / 1024


def reap_ended():
    """Reaps the background owners that have ended since the last call."""
    for pid in children():
        status = process_status(pid)
        if status is not None and status[0] == "Z":
            os.waitpid(pid, 0)


def same_file(path, data):
    with open(path, "rb") as f:
        return f.read() == data


class Bench:
    def __init__(self, kovdan, work, env):
        self.tools = tools(kovdan)
        self.work = work
        self.env = env
        # A get that finds the text before its own: the peers return from a
        # set before their background process owns the selection.
        self.early_gets = {name: 0 for name in self.tools}

    def set_then_get(self, name, source, data):
        """(set seconds, get seconds, peak MiB), or None when the tool failed."""
        put, take = self.tools[name]
        target = os.path.join(self.work, "out")
        set_command, set_input = put(source)
        try:
            set_seconds, set_peak = timed(set_command, self.env, self.work, stdin=set_input)
            for _ in range(100):
                get_command, get_output = take(target)
                get_seconds, get_peak = timed(get_command, self.env, self.work, stdout=get_output)
                if same_file(target, data):
                    return set_seconds, get_seconds, max(set_peak, get_peak)
                self.early_gets[name] += 1
                time.sleep(0.005)
        except subprocess.CalledProcessError:
            pass
        finally:
            reap_ended()
        return None

    def round_trip_latency(self, name):
        """Median seconds of one set then get of a few bytes."""
        put, take = self.tools[name]
        samples = []
        for number in range(ROUND_TRIPS):
            data = b"trip %d" % number
            source = os.path.join(self.work, "small")
            with open(source, "wb") as f:
                f.write(data)
            target = os.path.join(self.work, "small-out")
            set_command, set_input = put(source)
            get_command, get_output = take(target)
            seconds = run_watched(set_command, self.env, stdin=set_input)
            while True:
                seconds += run_watched(get_command, self.env, stdout=get_output)
                if same_file(target, data):
                    break
                self.early_gets[name] += 1
            samples.append(seconds)
            reap_ended()
        return statistics.median(samples)


def summary(rows):
    """Medians of the runs, or None when any run failed."""
    if any(row is None for row in rows):
        return None
    return {"set": statistics.median(s for s, _, _ in rows),
            "get": statistics.median(g for _, g, _ in rows),
            "peak": max(p for _, _, p in rows)}


def write_results(sizes, latency, early_gets, runs):
    os.makedirs(RESULTS, exist_ok=True)
    names = list(latency)
    lines = ["# X11 CLIPBOARD: kovdan, xclip and xsel", "",
             f"Set then get on a private Xvfb, median of {runs} runs; peak memory is the larger "
             "of the two commands' maximum resident set. Ratios are the other tool's time over "
             "kovdan's: above 1, kovdan is faster.", "",
             "| size | tool | set s | get s | MB/s | peak MiB | time ratio to kovdan |",
             "|---|---|---|---|---|---|---|"]
    for label, by_tool in sizes.items():
        ours = by_tool["kovdan"]
        for name in names:
            row = by_tool[name]
            if row is None:
                lines.append(f"| {label} | {name} | failed | failed | | | |")
                continue
            total = row["set"] + row["get"]
            rate = SIZES[label] / total / 1e6
            ratio = f"{total / (ours['set'] + ours['get']):.2f}" if ours else ""
            lines.append(f"| {label} | {name} | {row['set']:.3f} | {row['get']:.3f} | {rate:.1f} | "
                         f"{row['peak']:.1f} | {ratio} |")
    lines += ["", f"Latency of one small set then get, median of {ROUND_TRIPS}:", "",
              "| tool | ms | ratio to kovdan |", "|---|---|---|"]
    for name in names:
        lines.append(f"| {name} | {latency[name] * 1e3:.1f} | {latency[name] / latency['kovdan']:.2f} |")
    lines += ["", "Gets that found the text before the one just set (a peer's set returns before "
              "its background process owns the selection), repeated until they found it: "
              + ", ".join(f"{name} {count}" for name, count in early_gets.items()) + "."]
    with open(os.path.join(RESULTS, "x11_clipboard.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))
    plot(sizes, latency, names)


def plot(sizes, latency, names):
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed: no plot")
        return
    figure, (left, right) = plt.subplots(1, 2, figsize=(11, 4.5))
    labels = list(sizes)
    for name in names:
        rates = [SIZES[label] / (row["set"] + row["get"]) / 1e6 if (row := sizes[label][name]) else None
                 for label in labels]
        left.plot(labels, [float("nan") if rate is None else rate for rate in rates], marker="o",
                  label=name)
    left.set_yscale("log")
    left.set_xlabel("text size")
    left.set_ylabel("MB/s, set then get")
    left.set_title("Throughput")
    left.legend()
    right.bar(names, [latency[name] * 1e3 for name in names])
    right.set_ylabel("ms")
    right.set_title(f"Small round trip, median of {ROUND_TRIPS}")
    figure.tight_layout()
    figure.savefig(os.path.join(RESULTS, "x11_clipboard.png"), dpi=100)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    kovdan = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    display = XDisplay()
    try:
        with tempfile.TemporaryDirectory(prefix="kovdan-bench-") as work:
            # xsel will not run without a HOME.
            env = {"PATH": os.environ["PATH"], "DISPLAY": display.name, "LC_ALL": "C", "HOME": work}
            bench = Bench(kovdan, work, env)
            samples = {label: {name: [] for name in bench.tools} for label in SIZES}
            for label, size in SIZES.items():
                data = sized_text(size)
                source = os.path.join(work, "in")
                with open(source, "wb") as f:
                    f.write(data)
                for _ in range(runs):
                    for name in bench.tools:
                        samples[label][name].append(bench.set_then_get(name, source, data))
            sizes = {label: {name: summary(rows) for name, rows in by_tool.items()}
                     for label, by_tool in samples.items()}
            latency = {name: bench.round_trip_latency(name) for name in bench.tools}
    finally:
        display.stop()
        stuck = end_leftovers()
    if stuck:
        sys.exit(f"processes left running after the display ended: {stuck}")
    write_results(sizes, latency, bench.early_gets, runs)


if __name__ == "__main__":
    main()
