#!/usr/bin/env python3
"""The headless store's /R, /W and round trip (/R then /W) of one text
against cp of the same file, side by side in one run: wall time and peak
memory from /usr/bin/time -v, the median of RUNS. cp copies inside the
kernel (copy_file_range); dd with 1 MiB blocks is the copy through user
memory, and with conv=fsync the copy that outlives a crash, as /W's new
file does. Several kovdan builds may be measured side by side (NAME=PATH); the
first is the one the aims are checked for. Writes a table and a plot to
bench/results/.

usage: bench/store_round_trip.py [--mib N] [--runs N] [NAME=]KOVDAN [[NAME=]KOVDAN ...]"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time

from bench_report import MEMORY_MARGIN_MIB, STREAM_PEAK_MIB, build, pyplot, save_plot, write_report


def measure(command, env, work, stdout):
    """(seconds, peak MiB) of one command writing its standard output to the
    file stdout. The peak comes from /usr/bin/time -v; its clock counts
    hundredths, so the time is taken here."""
    report_path = os.path.join(work, "time-report")
    with open(stdout, "wb") as output:
        start = time.monotonic()
        subprocess.run(["/usr/bin/time", "-o", report_path, "-v", *command], env=env,
                       stdout=output, check=True)
        seconds = time.monotonic() - start
    with open(report_path) as f:
        peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read()).group(1))
    return seconds, peak / 1024


def write_source(path, mib):
    with open(path, "wb") as f:
        block = (bytes(range(0x20, 0x7F)) + b"\r\n") * (1 << 14)
        for _ in range(mib * (1 << 20) // len(block) + 1):
            f.write(block)
        f.truncate(mib << 20)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mib", type=int, default=256)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("builds", nargs="+", type=build, metavar="[NAME=]KOVDAN")
    options = parser.parse_args()
    mib = options.mib
    rows = {}
    # The files on the same tmpfs as the store, so that every copy is one
    # file system's.
    with tempfile.TemporaryDirectory(prefix="kovdan-bench-", dir="/dev/shm") as work:
        source = os.path.join(work, "in.txt")
        write_source(source, mib)
        stores = {}
        for name, _ in options.builds:
            # Each build a store of its own, in memory as a runtime directory is.
            stores[name] = tempfile.mkdtemp(prefix="kovdan-bench-run-", dir="/dev/shm")
            os.chmod(stores[name], 0o700)
        try:
            commands = {}
            for name, path in options.builds:
                env = {"PATH": os.environ["PATH"], "XDG_RUNTIME_DIR": stores[name]}
                out = os.path.join(work, f"out-{name}.txt")
                commands[f"{name} /R"] = ([path, "/R", source], env, os.devnull)
                commands[f"{name} /W"] = ([path, "/W", out], env, os.devnull)
                commands[f"{name} /W >"] = ([path, "/W"], env, out + ".stdout")
            plain = {"PATH": os.environ["PATH"]}
            commands["cp"] = (["cp", source, os.path.join(work, "copy.txt")], plain, os.devnull)
            commands["dd bs=1M"] = (["dd", "bs=1M", "status=none", "if=" + source,
                                     "of=" + os.path.join(work, "dd.txt")], plain, os.devnull)
            # What a copy that must outlive a crash costs, as /W's does.
            commands["dd bs=1M conv=fsync"] = (["dd", "bs=1M", "conv=fsync", "status=none",
                                                "if=" + source,
                                                "of=" + os.path.join(work, "dd-sync.txt")], plain,
                                               os.devnull)
            rows = {label: [] for label in commands}
            for _ in range(options.runs):
                for label, (command, env, stdout) in commands.items():
                    rows[label].append(measure(command, env, work, stdout))
            for name, _ in options.builds:
                for out in (f"out-{name}.txt", f"out-{name}.txt.stdout"):
                    subprocess.run(["cmp", source, os.path.join(work, out)], check=True)
        finally:
            for directory in stores.values():
                shutil.rmtree(directory)
    medians = {label: statistics.median(s for s, _ in samples) for label, samples in rows.items()}
    peaks = {label: max(p for _, p in samples) for label, samples in rows.items()}
    write_results(options.builds, medians, peaks, mib, options.runs)


def write_results(builds, medians, peaks, mib, runs):
    reference = builds[0][0]
    cp = medians["cp"]
    lines = [f"# Headless store: {mib} MiB through kovdan against cp", "",
             f"Median of {runs} runs, all commands in one run; the store and the files on "
             "the same tmpfs (/dev/shm). The ratio is the command's time over cp's: below 1, "
             "faster than cp.", "",
             "| command | seconds | ratio to cp | peak MiB |", "|---|---|---|---|"]
    for label, seconds in medians.items():
        lines.append(f"| {label} | {seconds:.3f} | {seconds / cp:.2f} | {peaks[label]:.1f} |")
    lines += ["", "`/W` writes into a named file (a new file renamed over the old one once "
              "it is on disk), `/W >` to standard output redirected to a file, as cp and dd "
              "write theirs.", "",
              "| round trip | seconds | ratio to cp |", "|---|---|---|"]
    for name, _ in builds:
        for get in ("/W", "/W >"):
            trip = medians[f"{name} /R"] + medians[f"{name} {get}"]
            lines.append(f"| {name} /R then {get} | {trip:.3f} | {trip / cp:.2f} |")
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
              f"{peaks[f'{reference} /R']:.1f} of {limit} MiB"),
             (f"/W peak under N + {MEMORY_MARGIN_MIB} MiB", peaks[f"{reference} /W"] < limit,
              f"{peaks[f'{reference} /W']:.1f} of {limit} MiB"),
             (f"/W > peak at most {STREAM_PEAK_MIB} MiB",
              peaks[f"{reference} /W >"] <= STREAM_PEAK_MIB,
              f"{peaks[f'{reference} /W >']:.1f} MiB")]
    lines += ["", f"Aims, for {reference}:", ""]
    lines += [f"- {text} ({figure}): {'met' if met else 'NOT met'}" for text, met, figure in found]
    write_report("store_round_trip.md", lines)
    plot(medians, peaks, mib)


def plot(medians, peaks, mib):
    plt = pyplot()
    if plt is None:
        return
    figure, (times, memory) = plt.subplots(1, 2, figsize=(11, 4.5))
    labels = list(medians)
    times.barh(labels, [medians[label] for label in labels])
    times.set_xlabel("seconds")
    times.set_title(f"{mib} MiB, median time")
    memory.barh(labels, [peaks[label] for label in labels])
    memory.axvline(mib, color="grey", linestyle="--", label="text size")
    memory.set_xlabel("MiB")
    memory.set_title("Peak resident memory")
    memory.legend()
    for axes in (times, memory):
        axes.invert_yaxis()
    save_plot(figure, "store_round_trip.png")


if __name__ == "__main__":
    main()
