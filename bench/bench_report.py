"""What the benchmarks share: the kovdan builds named on the command line,
the aims' memory margin, and the report and plot they write to
bench/results/."""

import os

RESULTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "results")
# Peak memory may exceed the text by this much (the aims of the design).
MEMORY_MARGIN_MIB = 16
# What a getter may hold at most while it streams a large text.
STREAM_PEAK_MIB = 16


def build(argument):
    """NAME=PATH, or PATH alone for the name kovdan."""
    name, _, path = argument.rpartition("=")
    return name or "kovdan", os.path.abspath(path)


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
