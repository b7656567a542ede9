#!/usr/bin/env python3
"""The headless store's /R, /W and round trip (/R then /W) of one text
against cp of the same file, side by side in one run: wall time and peak
memory from /usr/bin/time -v, the median of RUNS, beside the floor of a
copy on this machine (a process start and a page-cache read;
bench/floors.cpp). cp copies inside the kernel
(copy_file_range); dd with 1 MiB blocks is the copy through user memory,
and with conv=fsync the copy that outlives a crash, as /W's new file does.
Every command writes a new file, as every run's /R starts on an emptied
store: no command pays for cutting or freeing another's output. Several
kovdan builds may be measured side by side (NAME=PATH); the first is the
one the aims are checked for. Writes a table, its data and a plot to
bench/results/.

usage: bench/store_round_trip.py [--size N[KiB|MiB]]... [--runs N] [NAME=]KOVDAN [[NAME=]KOVDAN ...]"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time

from bench_report import (MEMORY_MARGIN_MIB, STREAM_PEAK_MIB, build, floor_of,  # noqa: E402
                          floor_table, floors_program, measure_floors, pyplot, save_plot,
                          write_data, write_report)

KIB = 1024
MIB = 1024 * KIB
DEFAULT_SIZES = ["1KiB", "1MiB", "64MiB", "256MiB"]


def size_of(text):
    """Bytes of a size given as N, NKiB or NMiB."""
    for suffix, unit in (("KiB", KIB), ("MiB", MIB)):
        if text.endswith(suffix):
            return int(text[:-len(suffix)]) * unit
    return int(text)


def label_of(size):
    return f"{size // MIB} MiB" if size >= MIB else f"{size // KIB} KiB" if size >= KIB \
        else f"{size} bytes"


def measure(command, env, work, stdout, outputs):
    """(seconds, peak MiB) of one command writing its standard output to the
    file stdout. The outputs (every file the command writes) are removed
    first, so that each is a new file, as cp's and dd's are, and standard
    output is opened inside the time, as a shell's redirection is. The peak
    comes from /usr/bin/time -v; its clock counts hundredths, so the time is
    taken here."""
    report_path = os.path.join(work, "time-report")
    for path in outputs:
        if os.path.exists(path):
            os.remove(path)
    start = time.monotonic()
    with open(stdout, "wb") as output:
        subprocess.run(["/usr/bin/time", "-o", report_path, "-v", *command], env=env,
                       stdout=output, check=True)
    seconds = time.monotonic() - start
    with open(report_path) as f:
        peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read()).group(1))
    return seconds, peak / 1024


def write_source(path, size):
    with open(path, "wb") as f:
        block = (bytes(range(0x20, 0x7F)) + b"\r\n") * (1 << 14)
        for _ in range(size // len(block) + 1):
            f.write(block)
        f.truncate(size)


def empty_store(directory):
    """Empties a build's store: its next /R makes the first text."""
    shutil.rmtree(os.path.join(directory, "kovdan"), ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--size", action="append", type=size_of)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("builds", nargs="+", type=build, metavar="[NAME=]KOVDAN")
    options = parser.parse_args()
    sizes = options.size or [size_of(text) for text in DEFAULT_SIZES]
    results = {}
    # The files on the same tmpfs as the store, so that every copy is one
    # file system's.
    with tempfile.TemporaryDirectory(prefix="kovdan-bench-", dir="/dev/shm") as work:
        program = floors_program(work)
        stores = {}
        for name, _ in options.builds:
            # Each build a store of its own, in memory as a runtime directory is.
            stores[name] = tempfile.mkdtemp(prefix="kovdan-bench-run-", dir="/dev/shm")
            os.chmod(stores[name], 0o700)
        try:
            for size in sizes:
                results[label_of(size)] = measure_size(size, options, work, stores, program)
        finally:
            for directory in stores.values():
                shutil.rmtree(directory)
    write_results(options.builds, results, options.runs)


def measure_size(size, options, work, stores, program):
    """(medians, peaks, floors) of every command for a text of size bytes."""
    source = os.path.join(work, "in.txt")
    write_source(source, size)
    floors = measure_floors(program, size, source, options.runs)
    commands = {}
    for name, path in options.builds:
        env = {"PATH": os.environ["PATH"], "XDG_RUNTIME_DIR": stores[name]}
        out = os.path.join(work, f"out-{name}.txt")
        commands[f"{name} /R"] = ([path, "/R", source], env, os.devnull, [])
        commands[f"{name} /W"] = ([path, "/W", out], env, os.devnull, [out])
        commands[f"{name} /W >"] = ([path, "/W"], env, out + ".stdout", [out + ".stdout"])
    plain = {"PATH": os.environ["PATH"]}
    copy, dd, dd_sync = (os.path.join(work, name) for name in ("copy.txt", "dd.txt", "dd-sync.txt"))
    commands["cp"] = (["cp", source, copy], plain, os.devnull, [copy])
    commands["dd bs=1M"] = (["dd", "bs=1M", "status=none", "if=" + source, "of=" + dd], plain,
                            os.devnull, [dd])
    # What a copy that must outlive a crash costs, as /W's does.
    commands["dd bs=1M conv=fsync"] = (["dd", "bs=1M", "conv=fsync", "status=none",
                                        "if=" + source, "of=" + dd_sync], plain, os.devnull,
                                       [dd_sync])
    rows = {label: [] for label in commands}
    for _ in range(options.runs):
        for directory in stores.values():
            empty_store(directory)
        for label, (command, env, stdout, outputs) in commands.items():
            rows[label].append(measure(command, env, work, stdout, outputs))
    for name, _ in options.builds:
        for out in (f"out-{name}.txt", f"out-{name}.txt.stdout"):
            subprocess.run(["cmp", source, os.path.join(work, out)], check=True)
    medians = {label: statistics.median(s for s, _ in samples) for label, samples in rows.items()}
    peaks = {label: max(p for _, p in samples) for label, samples in rows.items()}
    return medians, peaks, floors


def write_results(builds, results, runs):
    reference = builds[0][0]
    lines = ["# Headless store: kovdan against cp", "",
             f"Median of {runs} runs, all commands in one run, every /R on an emptied store and "
             "every command writing a new file; the store and the files on the same tmpfs "
             "(/dev/shm). The ratio is the command's time over cp's: below 1, faster than cp. "
             "The floor is less than a copy of the text can take on this machine: a process "
             "start and a read of the page cache (bench/floors.cpp, measured in the same run), "
             "without the new file's pages; a round trip's floor is two copies'.", ""]
    aims = []
    data = {"title": "Headless store", "reference": reference, "sizes": {}, "set+get": {},
            "floor": {}}
    for label, (medians, peaks, floors) in results.items():
        cp = medians["cp"]
        copy_floor = floor_of(floors, "process start", "page-cache read")
        lines += [f"## {label}", "", "| command | seconds | ratio to cp | peak MiB |",
                  "|---|---|---|---|",
                  f"| floor of a copy | {copy_floor:.4f} | {copy_floor / cp:.2f} | |"]
        for command, seconds in medians.items():
            lines.append(f"| {command} | {seconds:.4f} | {seconds / cp:.2f} | "
                         f"{peaks[command]:.1f} |")
        lines += ["", "| round trip | seconds | ratio to cp |", "|---|---|---|",
                  f"| floor of two copies | {2 * copy_floor:.4f} | {2 * copy_floor / cp:.2f} |"]
        for name, _ in builds:
            for get in ("/W", "/W >"):
                trip = medians[f"{name} /R"] + medians[f"{name} {get}"]
                lines.append(f"| {name} /R then {get} | {trip:.4f} | {trip / cp:.2f} |")
        lines.append("")
        aims += store_aims(label, medians, peaks, reference)
        data["sizes"][label] = size_of(label.replace(" ", ""))
        for name, _ in builds:
            trips = data["set+get"].setdefault(f"{name} /R then /W >", {})
            trips[label] = medians[f"{name} /R"] + medians[f"{name} /W >"]
        data["set+get"].setdefault("cp", {})[label] = cp
        data["floor"][label] = 2 * copy_floor
    lines += ["Floors, in milliseconds (median of each step; see bench/floors.cpp):", "",
              *floor_table({label: floors for label, (_, _, floors) in results.items()}),
              "", f"Aims, for {reference}:", "", *aims]
    write_report("store_round_trip.md", lines)
    write_data("store_round_trip.json", data)
    plot(data)


def store_aims(label, medians, peaks, reference):
    cp = medians["cp"]
    mib = size_of(label.replace(" ", "")) / MIB
    trip = medians[f"{reference} /R"] + medians[f"{reference} /W >"]
    durable = medians[f"{reference} /R"] + medians[f"{reference} /W"]
    limit = mib + MEMORY_MARGIN_MIB
    found = [("/R within 1.3x cp", medians[f"{reference} /R"] <= 1.3 * cp,
              f"{medians[f'{reference} /R'] / cp:.2f}x cp"),
             ("/W > no slower than cp", medians[f"{reference} /W >"] <= cp,
              f"{medians[f'{reference} /W >'] / cp:.2f}x cp"),
             ("round trip /R then /W > under 1.4x cp", trip < 1.4 * cp, f"{trip / cp:.2f}x cp"),
             ("round trip /R then /W (into a named file) under 1.4x cp", durable < 1.4 * cp,
              f"{durable / cp:.2f}x cp"),
             (f"/R peak under N + {MEMORY_MARGIN_MIB} MiB", peaks[f"{reference} /R"] < limit,
              f"{peaks[f'{reference} /R']:.1f} of {limit:.0f} MiB"),
             (f"/W peak under N + {MEMORY_MARGIN_MIB} MiB", peaks[f"{reference} /W"] < limit,
              f"{peaks[f'{reference} /W']:.1f} of {limit:.0f} MiB"),
             (f"/W > peak at most {STREAM_PEAK_MIB} MiB",
              peaks[f"{reference} /W >"] <= STREAM_PEAK_MIB,
              f"{peaks[f'{reference} /W >']:.1f} MiB")]
    return [f"- {label}: {text} ({figure}): {'met' if met else 'NOT met'}"
            for text, met, figure in found]


def plot(data):
    plt = pyplot()
    if plt is None:
        return
    figure, axes = plt.subplots(figsize=(7, 4.5))
    labels = list(data["sizes"])
    for name, seconds in data["set+get"].items():
        axes.plot(labels, [data["sizes"][label] / seconds[label] / 1e6 for label in labels],
                  marker="o", label=name)
    axes.plot(labels, [data["sizes"][label] / data["floor"][label] / 1e6 for label in labels],
              color="grey", linestyle="--", label="floor of two copies")
    axes.set_yscale("log")
    axes.set_xlabel("text size")
    axes.set_ylabel("MB/s")
    axes.set_title("Headless store: /R then /W >, and cp")
    axes.legend()
    save_plot(figure, "store_round_trip.png")


if __name__ == "__main__":
    main()
