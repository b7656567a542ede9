#!/usr/bin/env python3
"""Times a round trip of one text through the headless store against cp of
the same file, side by side in one run: wall time and peak memory from
/usr/bin/time -v, the median of several runs. cp copies inside the kernel
(copy_file_range); dd with 1 MiB blocks is the copy through user memory.

usage: bench/store_round_trip.py KOVDAN [MIB] [RUNS]"""

import os
import re
import statistics
import subprocess
import sys
import tempfile


def measure(command, env):
    result = subprocess.run(["/usr/bin/time", "-v", *command], env=env, capture_output=True,
                            check=True)
    text = result.stderr.decode()
    wall = re.search(r"Elapsed \(wall clock\) time .*: (?:(\d+):)?(\d+):([\d.]+)", text)
    hours, minutes, seconds = wall.group(1) or 0, wall.group(2), wall.group(3)
    elapsed = int(hours) * 3600 + int(minutes) * 60 + float(seconds)
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))
    return elapsed, peak / 1024


def main():
    kovdan = os.path.abspath(sys.argv[1])
    mib = int(sys.argv[2]) if len(sys.argv) > 2 else 256
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    with tempfile.TemporaryDirectory(prefix="kovdan-bench-") as work:
        runtime = tempfile.mkdtemp(prefix="kovdan-bench-run-", dir="/dev/shm")
        os.chmod(runtime, 0o700)
        env = {"PATH": os.environ["PATH"], "XDG_RUNTIME_DIR": runtime}
        source = os.path.join(work, "in.txt")
        with open(source, "wb") as f:
            block = (bytes(range(0x20, 0x7F)) + b"\r\n") * (1 << 14)
            for _ in range(mib * (1 << 20) // len(block) + 1):
                f.write(block)
            f.truncate(mib << 20)
        rows = {"kovdan /R": [], "kovdan /W": [], "cp": [], "dd bs=1M": []}
        for _ in range(runs):
            rows["kovdan /R"].append(measure([kovdan, "/R", source], env))
            rows["kovdan /W"].append(measure([kovdan, "/W", os.path.join(work, "out.txt")], env))
            rows["cp"].append(measure(["cp", source, os.path.join(work, "copy.txt")], env))
            rows["dd bs=1M"].append(measure(["dd", "bs=1M", "status=none", "if=" + source,
                                             "of=" + os.path.join(work, "dd.txt")], env))
        subprocess.run(["cmp", source, os.path.join(work, "out.txt")], check=True)
        subprocess.run(["rm", "-rf", runtime], check=True)
    print(f"{mib} MiB, median of {runs} runs")
    print(f"{'command':<12} {'seconds':>8} {'peak MiB':>9}")
    medians = {}
    for name, samples in rows.items():
        seconds = statistics.median(s for s, _ in samples)
        peak = max(p for _, p in samples)
        medians[name] = seconds
        print(f"{name:<12} {seconds:>8.3f} {peak:>9.1f}")
    trip = medians["kovdan /R"] + medians["kovdan /W"]
    print(f"round trip / cp: {trip / medians['cp']:.2f}")
    print(f"round trip / dd: {trip / medians['dd bs=1M']:.2f}")


if __name__ == "__main__":
    main()
