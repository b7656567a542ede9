"""What the benchmarks share: the kovdan builds named on the command line,
the aims' memory margin, the floors of the machine (floors.cpp), and the
report, data and plot they write to bench/results/."""

import json
import os
import subprocess

RESULTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "results")
# Peak memory may exceed the text by this much (the aims of the design).
MEMORY_MARGIN_MIB = 16
# What a getter may hold at most while it streams a large text.
STREAM_PEAK_MIB = 16


def build(argument):
    """NAME=PATH, or PATH alone for the name kovdan."""
    name, _, path = argument.rpartition("=")
    return name or "kovdan", os.path.abspath(path)


# The steps that floors.cpp times, as it names them.
FLOOR_STEPS = ["process start", "fresh memory", "page-cache read", "pipe", "socket", "splice"]
FLOORS_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "floors.cpp")


def floors_program(work):
    """floors.cpp built into work, static, so that its start is a process
    start and no more."""
    program = os.path.join(work, "floors")
    subprocess.run(["c++", "-std=c++20", "-O2", "-static", "-pthread", FLOORS_SOURCE, "-o",
                    program], check=True)
    return program


def measure_floors(program, size, source, runs):
    """{step: seconds} for a text of size bytes held in the file source."""
    done = subprocess.run([program, str(size), source, str(runs)], stdout=subprocess.PIPE,
                          check=True)
    return json.loads(done.stdout)


def floor_of(floors, *steps):
    """The least a path of these steps can take: their sum."""
    return sum(floors[step] for step in steps)


def floor_table(floors_by_size):
    """The lines of a table of each size's floors in milliseconds."""
    lines = ["| size | " + " | ".join(FLOOR_STEPS) + " |",
             "|---|" + "---|" * len(FLOOR_STEPS)]
    for label, floors in floors_by_size.items():
        lines.append(f"| {label} | " + " | ".join(f"{floors[step] * 1e3:.3f}"
                                                   for step in FLOOR_STEPS) + " |")
    return lines


def write_data(file_name, data):
    """The figures as JSON, for the plots that gather several benchmarks."""
    os.makedirs(RESULTS, exist_ok=True)
    with open(os.path.join(RESULTS, file_name), "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def write_report(file_name, lines):
    os.makedirs(RESULTS, exist_ok=True)
    with open(os.path.join(RESULTS, file_name), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))


def pyplot():
    """matplotlib's pyplot drawing to files, or None without matplotlib."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed: no plot")
        return None
    return plt


def save_plot(figure, file_name):
    figure.tight_layout()
    figure.savefig(os.path.join(RESULTS, file_name), dpi=100)
