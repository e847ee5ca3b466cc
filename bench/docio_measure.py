#!/usr/bin/env python3
"""Times jobs and reads their peak memory, several rounds, in one run.

Usage: docio_measure.py ROUNDS NAME=COMMAND [NAME=COMMAND ...]

Each round runs every job once, in the order given (so that a busy machine
slows all of them alike). A job's peak memory is the maximum resident set of
its process (wait4's rusage). Prints one line per job:
    NAME median_seconds min_seconds peak_MB status
where status is "ok" or the first non-zero exit code seen.

With DOCIO_SYNC=1 in the environment, the files the previous job wrote are
written back (sync) before each job starts, outside its time: a job that
flushes its output to disk then waits for its own file only, not for the
file another job left behind.
"""
import os
import shlex
import statistics
import subprocess
import sys
import time


def run_once(argv):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace") if proc.stderr else ""
    proc.stderr.close()
    # ru_maxrss is in kilobytes on Linux.
    return elapsed, usage.ru_maxrss / 1024.0, proc.returncode, err


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    rounds = int(sys.argv[1])
    jobs = []
    for spec in sys.argv[2:]:
        name, _, cmd = spec.partition("=")
        jobs.append((name, shlex.split(cmd)))
    times = {name: [] for name, _ in jobs}
    peaks = {name: 0.0 for name, _ in jobs}
    status = {name: "ok" for name, _ in jobs}
    sync_first = os.environ.get("DOCIO_SYNC") == "1"
    for _ in range(rounds):
        for name, argv in jobs:
            if sync_first:
                os.sync()
            secs, peak, code, err = run_once(argv)
            times[name].append(secs)
            peaks[name] = max(peaks[name], peak)
            if code != 0 and status[name] == "ok":
                status[name] = "exit%d" % code
                sys.stderr.write("%s failed (%d): %s\n" % (name, code, err.strip()[:400]))
    for name, _ in jobs:
        print("%s %.4f %.4f %.1f %s" % (name, statistics.median(times[name]), min(times[name]),
                                        peaks[name], status[name]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
