"""What the clipboard benchmarks share: running and timing the tools'
commands as their users run them, the trials of each size (on an emptied
clipboard, a set, then gets into a file, a pipe and /dev/null), the small
round trips, the floors of each figure's path, and the tables, aims, data
and plot of the results. A benchmark names its tools, the display they
use, the command that empties its clipboard and how its texts travel."""

import dataclasses
import os
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time
from typing import Callable, Optional

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests", "e2e")]

from bench_report import (MEMORY_MARGIN_MIB, STREAM_PEAK_MIB, floor_of, floor_table,  # noqa: E402
                          floors_program, measure_floors, pyplot, save_plot, write_data,
                          write_report)
from kovdan_e2e import mount_tmpfs, outermost_within  # noqa: E402
from processes import children, process_status  # noqa: E402
from sized_texts import KIB, MIB, sized_text  # noqa: E402

SIZES = {"1 KiB": KIB, "1 MiB": MIB, "16 MiB": 16 * MIB, "64 MiB": 64 * MIB,
         "256 MiB": 256 * MIB, "1 GiB": 1024 * MIB}
ROUND_TRIPS = 200
# A peer that has not finished by then has failed at that size (xsel hangs
# reading 256 MiB from xsel).
COMMAND_TIMEOUT = 60
# What the owner of a 256 MiB text kept in its file may hold.
OWNER_PEAK_MIB = 16
# Gets of a trial that may find another trial's text, or none yet.
EARLY_GETS = 200

# The gets of one trial, in the order they run; the first finds the trial's
# text, the others get it again from the same owner.
GETS = {"get >file": "standard output redirected to a file",
        "get |pipe": "standard output a pipe that cat empties into a file",
        "get >null": "standard output /dev/null",
        "get file": "the file named on the command line (kovdan only)"}


@dataclasses.dataclass
class Tool:
    """A clipboard tool as its users run it. set_command(source) gives the
    command and the file it reads as standard input (None for none);
    get_command writes the text to standard output; named_get(target) writes
    the named file itself. A foreground set stays running as the owner."""
    set_command: Callable[[str], tuple]
    get_command: list
    named_get: Optional[Callable[[str], list]] = None
    foreground: bool = False


def kovdan_tools(builds):
    return {name: Tool(lambda source, path=path: ([path, "/R", source], None), [path, "/W"],
                       lambda target, path=path: [path, "/W", target])
            for name, path in builds}


def private_tmp(builds):
    """Gives this process, and all it starts from now on, a /tmp of its own
    (a tmpfs in a private mount namespace), where the peers keep their copies
    and the X server its lock; the builds' folders stay reachable at their
    paths, wherever they are."""
    kept = outermost_within("/tmp", [os.path.dirname(os.path.realpath(path)) for _, path in builds])
    mount_tmpfs("/tmp", "size=5g,mode=1777", kept)


def run_watched(command, env, stdin=None, stdout=None, into_pipe=False):
    """Runs a command to its end; returns its wall time in seconds. With
    into_pipe its standard output is a pipe that cat empties into stdout."""
    with open(stdin or os.devnull, "rb") as given, open(stdout or os.devnull, "wb") as taken:
        start = time.monotonic()
        # A group of its own, so that a command that hangs can be ended whole.
        process = subprocess.Popen(command, env=env, stdin=given,
                                   stdout=subprocess.PIPE if into_pipe else taken,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        reader = None
        if into_pipe:
            reader = subprocess.Popen(["cat"], stdin=process.stdout, stdout=taken)
            process.stdout.close()
        # wait() with a timeout polls at growing intervals, which would round
        # the times to steps of milliseconds; the watchdog lets it block.
        watchdog = threading.Timer(COMMAND_TIMEOUT, os.killpg, (process.pid, signal.SIGKILL))
        watchdog.start()
        status = process.wait()
        if reader is not None:
            reader.wait()
        seconds = time.monotonic() - start
        watchdog.cancel()
    if status != 0:
        raise subprocess.CalledProcessError(status, command)
    return seconds


def timed(command, env, work, **where):
    """(seconds, peak MiB) of one command. The peak comes from /usr/bin/time
    -v; its clock counts hundredths, too coarse for small texts, so the time
    is taken here (the timer's own start is in every tool's figure alike)."""
    # The report goes to a file: a peer's background process keeps the
    # standard error it was given, and a pipe would wait for it to end.
    report_path = os.path.join(work, "time-report")
    seconds = run_watched(["/usr/bin/time", "-o", report_path, "-v", *command], env, **where)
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


def end(process, tmp_before):
    """Ends a foreground setter by its pid, and removes what it left in /tmp
    since tmp_before (the names there when it started): wl-copy
    --foreground ended so leaves its copy of the text behind, and over the
    runs those copies would fill the private /tmp."""
    if process.poll() is None:
        os.kill(process.pid, signal.SIGTERM)
    process.wait()
    for name in set(os.listdir("/tmp")) - tmp_before:
        path = os.path.join("/tmp", name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.remove(path)


def figure_floors(floors, transport):
    """The floor of each figure: the steps its path cannot do without, so
    that no tool can go below it. A set starts a process and the text is
    read from its file once; a get starts a process and takes the text
    through the desktop's transport (a socket to the X server, a pipe that
    the owner splices its file into), and into a pipe where it is given
    one. Writing a new file is left out: tmpfs gives its pages faster than
    fresh memory comes (the floors' table shows that step too)."""
    set_floor = floor_of(floors, "process start", "page-cache read")
    get_floor = floor_of(floors, "process start", transport)
    return {"set": set_floor, "get >file": get_floor, "get |pipe": get_floor + floors["pipe"],
            "get >null": get_floor, "get file": get_floor, "set+get": set_floor + get_floor}


class Bench:
    def __init__(self, tools, work, env, server, empty_command):
        self.tools = tools
        self.work = work
        self.env = env
        self.server = server
        # Every trial starts on an emptied clipboard, so that no get finds
        # the text of the trial before as if the set had been done.
        self.empty_command = empty_command
        self.trials = 0
        # Gets that found another trial's text: a peer's set returns before
        # its background process owns the selection.
        self.early_gets = {name: 0 for name in self.tools}

    def empty(self):
        """Empties the clipboard; the owner that held it then ends."""
        run_watched(self.empty_command, self.env)
        reap_ended()

    def tagged(self, source, base):
        """Marks the source file with this trial's number; gives its bytes."""
        self.trials += 1
        tag = b"[trial %08d]" % self.trials
        with open(source, "r+b") as f:
            f.write(tag)
        return tag + base[len(tag):]

    def start_set(self, tool, source):
        command, stdin = tool.set_command(source)
        if not tool.foreground:
            return None, timed(command, self.env, self.work, stdin=stdin)
        with open(stdin or os.devnull, "rb") as given:
            return subprocess.Popen(command, env=self.env, stdin=given,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL), None

    def first_get(self, name, target, data):
        """(seconds, peak MiB, when it started) of the first get that found
        the trial's text in a file."""
        for _ in range(EARLY_GETS):
            started = time.monotonic()
            try:
                seconds, peak = timed(self.tools[name].get_command, self.env, self.work,
                                      stdout=target)
                if same_file(target, data):
                    return seconds, peak, started
            except subprocess.CalledProcessError:
                pass  # no text yet, for a peer that says so
            self.early_gets[name] += 1
            time.sleep(0.005)
        raise subprocess.CalledProcessError(1, self.tools[name].get_command)

    def trial(self, name, source, base):
        """The times (s) and peaks (MiB) of one set and its gets, or None
        when the tool failed."""
        tool = self.tools[name]
        data = self.tagged(source, base)
        target = os.path.join(self.work, "out")
        self.empty()
        before = live_children() | {self.server}
        row = {}
        setter = None
        tmp_before = set(os.listdir("/tmp"))
        try:
            start = time.monotonic()
            setter, measured = self.start_set(tool, source)
            seconds, row["get >file peak"], started = self.first_get(name, target, data)
            row["get >file"] = seconds
            if setter is None:
                row["set"], row["set peak"] = measured
            else:
                # A foreground set ends when another takes the clipboard: it
                # is done once a get can find its text.
                row["set"] = started - start
            row["get |pipe"], row["get |pipe peak"] = timed(
                tool.get_command, self.env, self.work, stdout=target, into_pipe=True)
            if not same_file(target, data):
                return None
            row["get >null"], row["get >null peak"] = timed(tool.get_command, self.env, self.work)
            if tool.named_get:
                row["get file"], row["get file peak"] = timed(tool.named_get(target), self.env,
                                                              self.work)
                if not same_file(target, data):
                    return None
            # The process that the set left behind, having served the text.
            owners = [peak_of(pid) for pid in live_children() - before]
            if setter is not None:
                owners.append(peak_of(setter.pid))
            row["owner peak"] = max((peak for peak in owners if peak is not None), default=None)
            if setter is not None:
                row["set peak"] = row["owner peak"]
            return row
        except subprocess.CalledProcessError:
            return None
        finally:
            if setter is not None:
                end(setter, tmp_before)
            reap_ended()

    def round_trip_latency(self, name):
        """Median seconds of one set then get of a few bytes, found whole."""
        tool = self.tools[name]
        source = os.path.join(self.work, "small")
        target = os.path.join(self.work, "small-out")
        samples = []
        for number in range(ROUND_TRIPS):
            data = b"trip %d" % number
            with open(source, "wb") as f:
                f.write(data)
            self.empty()
            tmp_before = set(os.listdir("/tmp"))
            start = time.monotonic()
            command, stdin = tool.set_command(source)
            setter = None
            if tool.foreground:
                with open(stdin or os.devnull, "rb") as given:
                    setter = subprocess.Popen(command, env=self.env, stdin=given,
                                              stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL)
            else:
                run_watched(command, self.env, stdin=stdin)
            for _ in range(EARLY_GETS):
                try:
                    run_watched(tool.get_command, self.env, stdout=target)
                    if same_file(target, data):
                        break
                except subprocess.CalledProcessError:
                    pass
                self.early_gets[name] += 1
            else:
                raise RuntimeError(f"{name} never got its small text")
            samples.append(time.monotonic() - start)
            if setter is not None:
                end(setter, tmp_before)
            reap_ended()
        return statistics.median(samples)


def summary(rows):
    """Medians of the times and the largest of the peaks, or None when any
    run failed."""
    if not rows or any(row is None for row in rows):
        return None
    found = {}
    for key in rows[0]:
        values = [row[key] for row in rows if row[key] is not None]
        if not values:
            found[key] = None
        elif key.endswith("peak"):
            found[key] = max(values)
        else:
            found[key] = statistics.median(values)
    found["set+get"] = statistics.median(row["set"] + row["get >file"] for row in rows)
    return found


def measure(tools, work, env, server, runs, empty_command):
    """(sizes, latency, early gets, floors): the summary of each size and
    tool, the small round trip of each tool, the gets that came too early,
    and the floors of each size (floors.cpp). Every run takes each tool in
    turn, so that the machine's drift falls on all."""
    bench = Bench(tools, work, env, server, empty_command)
    samples = {label: {name: [] for name in tools} for label in SIZES}
    floors = {}
    program = floors_program(work)
    for label, size in SIZES.items():
        base = sized_text(size)
        source = os.path.join(work, "in")
        with open(source, "wb") as f:
            f.write(base)
        floors[label] = measure_floors(program, size, source, runs)
        for _ in range(runs):
            for name in tools:
                rows = samples[label][name]
                # A tool that failed at a size is not tried there again.
                if None not in rows:
                    rows.append(bench.trial(name, source, base))
    sizes = {label: {name: summary(rows) for name, rows in by_tool.items()}
             for label, by_tool in samples.items()}
    latency = {name: bench.round_trip_latency(name) for name in tools}
    return sizes, latency, bench.early_gets, floors


def aim(text, met):
    return f"- {text}: {'met' if met else 'NOT met'}"


def speed_aims(sizes, latency, reference, base, peers, large_factor, small_aims):
    """The aims on time: set+get from 16 MiB on at least large_factor times
    the first peer, and at each (size, peer, factor) of small_aims that
    factor; set+get at every size no slower than the base build; the get
    into a pipe at 256 MiB at least as fast as every peer; the small round
    trip no slower than the base build's."""
    found = []

    def set_get_aim(label, peer, factor):
        ours, theirs = sizes[label][reference], sizes[label][peer]
        if ours and theirs:
            times = theirs["set+get"] / ours["set+get"]
            found.append(aim(f"set+get of {label} at least {factor}x {peer} ({times:.2f}x)",
                             times >= factor))

    for label in sizes:
        if SIZES[label] >= 16 * MIB:
            set_get_aim(label, peers[0], large_factor)
    for label, peer, factor in small_aims:
        if label in sizes:
            set_get_aim(label, peer, factor)
    if base:
        for label in sizes:
            ours, before = sizes[label][reference], sizes[label][base]
            if ours and before:
                times = before["set+get"] / ours["set+get"]
                found.append(aim(f"set+get of {label} no slower than {base} ({times:.2f}x)",
                                 times >= 1))
    ours = sizes["256 MiB"][reference]
    for peer in peers:
        theirs = sizes["256 MiB"][peer]
        if ours and theirs:
            times = theirs["get |pipe"] / ours["get |pipe"]
            found.append(aim(f"get into a pipe of 256 MiB at least as fast as {peer} "
                             f"({times:.2f}x)", times >= 1))
    if base:
        times = latency[base] / latency[reference]
        found.append(aim(f"small round trip no slower than {base} ({times:.2f}x)", times >= 1))
    return found


def memory_aims(sizes, reference):
    """The getter's peaks at 256 MiB within the streaming bound; the
    setter's and the owner's at every size within the text and a margin."""
    found = []
    ours = sizes["256 MiB"][reference]
    if ours:
        # An owner that keeps its file holds no copy of the text.
        owner = ours["owner peak"]
        if owner is not None:
            found.append(aim(f"owner peak at 256 MiB at most {OWNER_PEAK_MIB} MiB "
                             f"({owner:.1f} MiB)", owner <= OWNER_PEAK_MIB))
        for key in ("get file", "get >file", "get |pipe"):
            peak = ours[f"{key} peak"]
            found.append(aim(f"peak of {key} at 256 MiB at most {STREAM_PEAK_MIB} MiB "
                             f"({peak:.1f} MiB)", peak <= STREAM_PEAK_MIB))
    for label, size in SIZES.items():
        ours = sizes[label][reference]
        if not ours:
            continue
        limit = size / MIB + MEMORY_MARGIN_MIB
        for what in ("set peak", "owner peak"):
            if ours[what] is not None:
                found.append(aim(f"{what} at {label} under N + {MEMORY_MARGIN_MIB} MiB "
                                 f"({ours[what]:.1f} of {limit:.0f} MiB)", ours[what] < limit))
    return found


def ratio(theirs, ours):
    return f"{theirs / ours:.2f}" if theirs is not None and ours else ""


def cell(value, digits):
    return "" if value is None else f"{value:.{digits}f}"


def write_results(stem, title, where, measured, aims, runs, reference, transport):
    """Writes bench/results/<stem>.md, .json and .png: `where` says what the
    tools ran on, `aims` are the lines of the aims checked, `transport` is
    the floors' step that a get's text travels by."""
    sizes, latency, early_gets, floors = measured
    paths = {label: figure_floors(floors[label], transport) for label in sizes}
    names = list(latency)
    lines = [f"# {title}", "",
             f"Trials {where}, median of {runs} runs, all tools taken in turn in every run. "
             "Each trial marks the text with its own number, sets it, and gets it until a get "
             "finds it whole (set+get); then gets it again from the same owner: "
             + "; ".join(f"{key}: {meaning}" for key, meaning in GETS.items()) + ". "
             f"Ratios are the other tool's time over that of {reference}: above 1, {reference} "
             "is faster. Each size's floor row gives the least each figure's path can take on "
             f"this machine (see the floors below; the get's text travels by {transport}).", "",
             "| size | tool | set s | get >file s | set+get s | set+get ratio | MB/s | "
             "get \\|pipe s | pipe ratio | get >null s | get file s |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    for label, by_tool in sizes.items():
        ours = by_tool[reference]
        floor = paths[label]
        lines.append(
            f"| {label} | floor | {floor['set']:.3f} | {floor['get >file']:.3f} | "
            f"{floor['set+get']:.3f} | {ratio(floor['set+get'], ours and ours['set+get'])} | "
            f"{SIZES[label] / floor['set+get'] / 1e6:.1f} | {floor['get |pipe']:.3f} | "
            f"{ratio(floor['get |pipe'], ours and ours['get |pipe'])} | "
            f"{floor['get >null']:.3f} | {floor['get file']:.3f} |")
        for name in names:
            row = by_tool[name]
            if row is None:
                lines.append(f"| {label} | {name} | failed | | | | | | | | |")
                continue
            rate = SIZES[label] / row["set+get"] / 1e6
            lines.append(
                f"| {label} | {name} | {row['set']:.3f} | {row['get >file']:.3f} | "
                f"{row['set+get']:.3f} | {ratio(row['set+get'], ours and ours['set+get'])} | "
                f"{rate:.1f} | {row['get |pipe']:.3f} | "
                f"{ratio(row['get |pipe'], ours and ours['get |pipe'])} | "
                f"{row['get >null']:.3f} | {cell(row.get('get file'), 3)} |")
    lines += ["", "Peak memory in MiB: each command's maximum resident set (/usr/bin/time -v), "
              "and the VmHWM of the process that serves the text (a foreground set's own), read "
              "after it served every get.", "",
              "| size | tool | set | owner | get >file | get \\|pipe | get >null | get file |",
              "|---|---|---|---|---|---|---|---|"]
    for label, by_tool in sizes.items():
        for name in names:
            row = by_tool[name]
            if row is None:
                continue
            lines.append(f"| {label} | {name} | {cell(row['set peak'], 1)} | "
                         f"{cell(row['owner peak'], 1)} | {row['get >file peak']:.1f} | "
                         f"{row['get |pipe peak']:.1f} | {row['get >null peak']:.1f} | "
                         f"{cell(row.get('get file peak'), 1)} |")
    lines += ["", f"Latency of one small set then get, found whole, median of {ROUND_TRIPS}:", "",
              f"| tool | ms | ratio to {reference} |", "|---|---|---|"]
    for name in names:
        lines.append(f"| {name} | {latency[name] * 1e3:.1f} | "
                     f"{ratio(latency[name], latency[reference])} |")
    lines += ["", "Floors, in milliseconds, measured in the same run by bench/floors.cpp (median "
              f"of {runs}): a process start (spawn and wait of a static program), fresh memory "
              "filled, a read of the page cache, a pipe, a Unix socket, and a file spliced into "
              "a pipe that a reader drains. A figure's floor is the sum of the steps of its path.",
              "", *floor_table(floors)]
    lines += ["", f"Aims, for {reference}:", "", *aims]
    lines += ["", "Gets that found another trial's text (a set that returned before its "
              "background process owned the clipboard), repeated until they found their own: "
              + ", ".join(f"{name} {count}" for name, count in early_gets.items()) + "."]
    write_report(stem + ".md", lines)
    write_data(stem + ".json", {
        "title": title, "reference": reference, "sizes": {label: SIZES[label] for label in sizes},
        "set+get": {name: {label: by_tool[name] and by_tool[name]["set+get"]
                           for label, by_tool in sizes.items()} for name in names},
        "floor": {label: paths[label]["set+get"] for label in sizes}})
    plot(stem, sizes, latency, names, paths)


def plot(stem, sizes, latency, names, paths):
    plt = pyplot()
    if plt is None:
        return
    figure, (both, piped, small) = plt.subplots(1, 3, figsize=(15, 4.5))
    labels = list(sizes)
    for name in names:
        for axes, seconds in ((both, lambda row: row["set+get"]),
                              (piped, lambda row: row["get |pipe"])):
            rates = [SIZES[label] / seconds(row) / 1e6 if (row := sizes[label][name]) else float("nan")
                     for label in labels]
            axes.plot(labels, rates, marker="o", label=name)
    for axes, key in ((both, "set+get"), (piped, "get |pipe")):
        axes.plot(labels, [SIZES[label] / paths[label][key] / 1e6 for label in labels],
                  color="grey", linestyle="--", label="floor")
    for axes, title in ((both, "Set then get into a file"), (piped, "Get into a pipe")):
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
