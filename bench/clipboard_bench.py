"""What the clipboard benchmarks share: running and timing the tools'
commands, the set then get of each size and the small round trips, and the
table and plot of the results. A benchmark names its tools (NAME -> set
command, get command) and the display they use."""

import os
import signal
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests", "e2e")]

from bench_report import MEMORY_MARGIN_MIB, pyplot, save_plot, write_report  # noqa: E402
from processes import children, process_status  # noqa: E402
from sized_texts import KIB, MIB, sized_text  # noqa: E402

SIZES = {"1 KiB": KIB, "1 MiB": MIB, "64 MiB": 64 * MIB, "256 MiB": 256 * MIB}
ROUND_TRIPS = 200
# A peer that has not finished by then has failed at that size (xsel hangs
# reading 256 MiB from xsel).
COMMAND_TIMEOUT = 60


def kovdan_tools(builds, to_standard_output=False):
    """name -> (set command, get command) for each kovdan build; the get
    writes the file by name, or to standard output as the peers do."""
    if to_standard_output:
        return {name: (lambda source, path=path: ([path, "/R", source], None),
                       lambda target, path=path: ([path, "/W"], target))
                for name, path in builds}
    return {name: (lambda source, path=path: ([path, "/R", source], None),
                   lambda target, path=path: ([path, "/W", target], None))
            for name, path in builds}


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


def live_children():
    return {pid for pid in children()
            if (status := process_status(pid)) is not None and status[0] != "Z"}


def peak_of(pid):
    """VmHWM of a running process in MiB, or None once it has ended."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return None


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
    def __init__(self, tools, work, env, server):
        self.tools = tools
        self.work = work
        self.env = env
        self.server = server
        # A get that finds the text before its own: the peers return from a
        # set before their background process owns the selection.
        self.early_gets = {name: 0 for name in self.tools}

    def set_then_get(self, name, source, data):
        """(set s, get s, set peak MiB, get peak MiB, owner peak MiB), or
        None when the tool failed."""
        put, take = self.tools[name]
        target = os.path.join(self.work, "out")
        set_command, set_input = put(source)
        before = live_children() | {self.server}
        try:
            set_seconds, set_peak = timed(set_command, self.env, self.work, stdin=set_input)
            for _ in range(100):
                get_command, get_output = take(target)
                get_seconds, get_peak = timed(get_command, self.env, self.work, stdout=get_output)
                if same_file(target, data):
                    # The process that the set left behind, having served
                    # the whole text once.
                    owners = [peak_of(pid) for pid in live_children() - before]
                    owner = max((peak for peak in owners if peak is not None), default=None)
                    return set_seconds, get_seconds, set_peak, get_peak, owner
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
    if not rows or any(row is None for row in rows):
        return None
    owners = [row[4] for row in rows if row[4] is not None]
    return {"set": statistics.median(row[0] for row in rows),
            "get": statistics.median(row[1] for row in rows),
            "set peak": max(row[2] for row in rows),
            "get peak": max(row[3] for row in rows),
            "owner peak": max(owners) if owners else None}


def ratio(theirs, ours):
    return f"{theirs / ours:.2f}"


def measure(tools, work, env, server, runs):
    """(sizes, latency, early gets): the summary of each size and tool, the
    small round trip of each tool, and the gets that came too early."""
    bench = Bench(tools, work, env, server)
    samples = {label: {name: [] for name in tools} for label in SIZES}
    for label, size in SIZES.items():
        data = sized_text(size)
        source = os.path.join(work, "in")
        with open(source, "wb") as f:
            f.write(data)
        for _ in range(runs):
            for name in tools:
                rows = samples[label][name]
                # A tool that failed at a size is not tried there again.
                if None not in rows:
                    rows.append(bench.set_then_get(name, source, data))
    sizes = {label: {name: summary(rows) for name, rows in by_tool.items()}
             for label, by_tool in samples.items()}
    latency = {name: bench.round_trip_latency(name) for name in tools}
    return sizes, latency, bench.early_gets


def aim(text, met):
    return f"- {text}: {'met' if met else 'NOT met'}"


def memory_aims(sizes, reference):
    """Each peak of the reference build against the text's size."""
    found = []
    for label, size in SIZES.items():
        ours = sizes[label][reference]
        if not ours:
            continue
        limit = size / MIB + MEMORY_MARGIN_MIB
        for what in ("set peak", "owner peak", "get peak"):
            if ours[what] is not None:
                found.append(aim(f"{what} at {label} under N + {MEMORY_MARGIN_MIB} MiB "
                                 f"({ours[what]:.1f} of {limit:.0f} MiB)", ours[what] < limit))
    return found


def write_results(stem, title, where, measured, aims, runs, reference):
    """Writes bench/results/<stem>.md and .png: `where` says what the tools
    ran on, `aims` are the lines of the aims checked."""
    sizes, latency, early_gets = measured
    names = list(latency)
    lines = [f"# {title}", "",
             f"Set then get {where}, median of {runs} runs, all tools in one run. "
             "Ratios are the other tool's time over that of "
             f"{reference}: above 1, {reference} is faster. Peak memory is each command's "
             "maximum resident set (/usr/bin/time -v) and the VmHWM of the background process "
             "that the set left to serve the text, read after it served the get.", "",
             "| size | tool | set s | get s | set ratio | set+get ratio | MB/s | set peak MiB | "
             "owner peak MiB | get peak MiB |",
             "|---|---|---|---|---|---|---|---|---|---|"]
    for label, by_tool in sizes.items():
        ours = by_tool[reference]
        for name in names:
            row = by_tool[name]
            if row is None:
                lines.append(f"| {label} | {name} | failed | failed | | | | | | |")
                continue
            total = row["set"] + row["get"]
            rate = SIZES[label] / total / 1e6
            set_ratio = ratio(row["set"], ours["set"]) if ours else ""
            total_ratio = ratio(total, ours["set"] + ours["get"]) if ours else ""
            owner = "" if row["owner peak"] is None else f"{row['owner peak']:.1f}"
            lines.append(f"| {label} | {name} | {row['set']:.3f} | {row['get']:.3f} | {set_ratio} | "
                         f"{total_ratio} | {rate:.1f} | {row['set peak']:.1f} | {owner} | "
                         f"{row['get peak']:.1f} |")
    lines += ["", f"Latency of one small set then get, median of {ROUND_TRIPS}:", "",
              f"| tool | ms | ratio to {reference} |", "|---|---|---|"]
    for name in names:
        lines.append(f"| {name} | {latency[name] * 1e3:.1f} | {ratio(latency[name], latency[reference])} |")
    lines += ["", f"Aims, for {reference}:", "", *aims]
    lines += ["", "Gets that found the text before the one just set (a peer's set returns before "
              "its background process owns the selection), repeated until they found it: "
              + ", ".join(f"{name} {count}" for name, count in early_gets.items()) + "."]
    write_report(stem + ".md", lines)
    plot(stem, sizes, latency, names)


def plot(stem, sizes, latency, names):
    plt = pyplot()
    if plt is None:
        return
    figure, (both, alone, small) = plt.subplots(1, 3, figsize=(15, 4.5))
    labels = list(sizes)
    for name in names:
        for axes, seconds in ((both, lambda row: row["set"] + row["get"]),
                              (alone, lambda row: row["set"])):
            rates = [SIZES[label] / seconds(row) / 1e6 if (row := sizes[label][name]) else float("nan")
                     for label in labels]
            axes.plot(labels, rates, marker="o", label=name)
    for axes, title in ((both, "Set then get"), (alone, "Set alone")):
        axes.set_yscale("log")
        axes.set_xlabel("text size")
        axes.set_ylabel("MB/s")
        axes.set_title(title)
        axes.legend()
    small.bar(names, [latency[name] * 1e3 for name in names])
    small.tick_params(axis="x", labelrotation=15)
    small.set_ylabel("ms")
    small.set_title(f"Small round trip, median of {ROUND_TRIPS}")
    save_plot(figure, stem + ".png")
