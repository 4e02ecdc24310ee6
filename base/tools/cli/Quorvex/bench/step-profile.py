#!/usr/bin/env python3
"""Where a generation run's time goes, step by step, from a sampling profile.

Runs the command under `perf record` (CPU-clock samples with DWARF call stacks, so that
the stacks through the C library are complete) a number of times and files every sample
under the first step, in the order below, that its stack passes through: the hashing,
the function list (loading and parsing), the loading of a text file (the symbol file), the
positioned reads of the executable, parsing the symbols and filling the table,
resolution, writing the records, releasing memory; the rest (start-up, exit) is "other".
Prints each run's milliseconds per step and the median of every step over the runs.

Usage: step-profile.py [--runs N] [--frequency HZ] -- COMMAND [ARG ...]
Needs perf, allowed to profile the user's own processes (kernel.perf_event_paranoid <= 2).
"""
import argparse
import collections
import os
import statistics
import subprocess
import sys
import tempfile

STEPS = [
    ("hash", ["ComputeCodeHash", "MixHashLanes", "MixLanes"]),
    ("function list", ["ReadFunctionList", "ParseFunctionListText"]),
    ("symbol text load", ["LoadTextFile"]),
    ("executable reads", ["ReadInputAt", "ReadFunctionBytes", "pread64"]),
    ("symbol parse and table", ["ParseSymText", "ParseMapText", "SymbolTable::"]),
    ("resolution", ["ResolveFunctions"]),
    ("writing records", ["WriteCheckRecords", "FormatRecordArray", "OutputFile"]),
    ("release", ["ReleaseTextFile", "ReleaseTableBlock", "munmap"]),
]
OTHER = "other (start-up, exit)"


def profile_once(command, frequency, data):
    subprocess.run(["perf", "record", "-q", "-F", str(frequency), "-e", "cpu-clock",
                    "--call-graph", "dwarf,16384", "-o", data, "--"] + command,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    script = subprocess.run(["perf", "script", "-i", data, "-F", "period,ip,sym"],
                            capture_output=True, text=True, check=True).stdout
    totals = collections.Counter()
    for block in script.split("\n\n"):
        lines = [line.strip() for line in block.strip().split("\n") if line.strip()]
        if not lines:
            continue
        try:
            period = int(lines[0].split()[0])  # nanoseconds of CPU clock
        except ValueError:
            continue
        stack = " ".join(lines[1:])
        step = next((name for name, marks in STEPS if any(m in stack for m in marks)), OTHER)
        totals[step] += period
    return {step: ns / 1e6 for step, ns in totals.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--frequency", type=int, default=999)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")
    names = [name for name, _ in STEPS] + [OTHER]
    runs = []
    with tempfile.TemporaryDirectory() as scratch:
        for run in range(args.runs):
            runs.append(profile_once(command, args.frequency, os.path.join(scratch, "perf.data")))
    print(f"{'ms per step':24s}" + "".join(f"{'run ' + str(i + 1):>9s}" for i in range(len(runs)))
          + f"{'median':>9s}")
    for name in names + ["total"]:
        values = [sum(r.values()) if name == "total" else r.get(name, 0.0) for r in runs]
        print(f"{name:24s}" + "".join(f"{v:9.1f}" for v in values)
              + f"{statistics.median(values):9.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
