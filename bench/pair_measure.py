#!/usr/bin/env python3
"""Times rows of two commands each, in interleaved pairs, in one run.

Usage: pair_measure.py PAIRS CPUS ROW [ROW ...]
  PAIRS  pairs per row (each pair runs both commands once)
  CPUS   the processors both commands are pinned to (taskset -c CPUS), or "-"
  ROW    NAME::COMMAND_A::COMMAND_B (commands split as a shell splits words,
         run without a shell)

The rows are interleaved: round i runs pair i of every row in turn, and within
a pair the order of A and B alternates, so that a machine growing busier or
quieter slows both sides alike. Before each command the files the previous
one wrote are written back (sync), outside its time. Prints one line a row:
    NAME median_A median_B median_ratio min_ratio max_ratio status
where a ratio is A/B of one pair, and status is "ok" or the first failure.
"""
import os
import shlex
import statistics
import subprocess
import sys
import time


def run_once(argv):
    os.sync()
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = proc.stderr.read().decode(errors="replace")
    proc.wait()
    return time.perf_counter() - start, proc.returncode, err


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    pairs = int(sys.argv[1])
    pin = [] if sys.argv[2] == "-" else ["taskset", "-c", sys.argv[2]]
    rows = []
    for spec in sys.argv[3:]:
        name, a, b = spec.split("::")
        rows.append((name, pin + shlex.split(a), pin + shlex.split(b)))
    times = {name: ([], [], []) for name, _, _ in rows}
    status = {name: "ok" for name, _, _ in rows}
    for i in range(pairs):
        for name, a, b in rows:
            order = [(0, a), (1, b)] if i % 2 == 0 else [(1, b), (0, a)]
            got = [0.0, 0.0]
            for side, argv in order:
                secs, code, err = run_once(argv)
                got[side] = secs
                if code != 0 and status[name] == "ok":
                    status[name] = "%s-exit%d" % ("AB"[side], code)
                    sys.stderr.write("%s %s failed (%d): %s\n" % (name, "AB"[side], code, err.strip()[:400]))
            ta, tb, tr = times[name]
            ta.append(got[0])
            tb.append(got[1])
            tr.append(got[0] / got[1])
    for name, _, _ in rows:
        ta, tb, tr = times[name]
        print("%s %.4f %.4f %.3f %.3f %.3f %s" % (name, statistics.median(ta), statistics.median(tb),
                                                 statistics.median(tr), min(tr), max(tr), status[name]))
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
