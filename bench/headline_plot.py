#!/usr/bin/env python3
"""The README's plot: set+get of every size against every peer, with the
floor, on each clipboard, from the data that x11_clipboard.py,
wayland_clipboard.py and store_round_trip.py last wrote to bench/results/.
A benchmark not yet run leaves its panel out.

usage: bench/headline_plot.py"""

import json
import os

from bench_report import RESULTS, pyplot, save_plot

BENCHMARKS = ["wayland_clipboard", "x11_clipboard", "store_round_trip"]


def main():
    found = []
    for stem in BENCHMARKS:
        path = os.path.join(RESULTS, stem + ".json")
        if os.path.exists(path):
            with open(path) as f:
                found.append(json.load(f))
    plt = pyplot()
    if plt is None or not found:
        return
    figure, panels = plt.subplots(1, len(found), figsize=(5 * len(found), 4.5), squeeze=False)
    for axes, data in zip(panels[0], found):
        labels = list(data["sizes"])
        for name, seconds in data["set+get"].items():
            ours = name.split()[0] == data["reference"]
            axes.plot(labels, [data["sizes"][label] / seconds[label] / 1e6
                               if seconds.get(label) else float("nan") for label in labels],
                      marker="o", label=name, linewidth=2.5 if ours else 1.2)
        axes.plot(labels, [data["sizes"][label] / data["floor"][label] / 1e6 for label in labels],
                  color="grey", linestyle="--", label="floor")
        axes.set_yscale("log")
        axes.set_xlabel("text size")
        axes.set_ylabel("MB/s, set then get")
        axes.set_title(data["title"])
        axes.legend(fontsize="small")
    save_plot(figure, "headline.png")


if __name__ == "__main__":
    main()
