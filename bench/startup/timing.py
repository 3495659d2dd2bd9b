"""Whole processes timed by the wall clock, taking turns, and their medians.

Each row of a comparison is one or more commands (a sample is their summed time). A round
runs every row once, command by command: the first command of each row, then the second of
each, starting at a different row each time, so that a slow spell of the machine falls on every
row alike; a row's figure is the median of its samples. Output goes to /dev/null; a command that fails is reported, not timed again.
"""

import argparse
import os
import platform
import statistics
import sys
import time

DEVNULL = os.open(os.devnull, os.O_RDWR)


def processor_name():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as cpuinfo:
            for line in cpuinfo:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown processor"


def arguments(default_rounds):
    """The build folders and the number of rounds a script was given."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=default_rounds)
    parser.add_argument("bin_dirs", nargs="*", default=["build/release/bin"])
    parsed = parser.parse_args()
    return parsed.bin_dirs, parsed.rounds


def build_label(bin_dir, bin_dirs):
    """How a build's rows are told apart: by its folder, where there are several."""
    return f"[{bin_dir}] " if len(bin_dirs) > 1 else ""


def run_once(argv, cwd=None, stdin=None):
    """The wall time of one process in seconds, and its exit status."""
    stdin_fd = DEVNULL if stdin is None else os.open(stdin, os.O_RDONLY)
    actions = [
        (os.POSIX_SPAWN_DUP2, stdin_fd, 0),
        (os.POSIX_SPAWN_DUP2, DEVNULL, 1),
        (os.POSIX_SPAWN_DUP2, DEVNULL, 2),
    ]
    old = os.getcwd()
    if cwd is not None:
        os.chdir(cwd)
    try:
        start = time.perf_counter()
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
        _, status = os.waitpid(pid, 0)
        elapsed = time.perf_counter() - start
    finally:
        if cwd is not None:
            os.chdir(old)
        if stdin is not None:
            os.close(stdin_fd)
    return elapsed, os.waitstatus_to_exitcode(status)


class Row:
    """A named row: commands as (argv, cwd, stdin) run in turn, one sample per round."""

    def __init__(self, name, commands, accepted_statuses=(0,)):
        self.name = name
        self.commands = commands
        self.accepted = accepted_statuses
        self.samples = []
        self.failures = set()

    def run(self, index, before_each=None):
        """Runs command `index` of the row; its time goes to the current sample."""
        argv, cwd, stdin = self.commands[index]
        if before_each is not None:
            before_each()
        elapsed, status = run_once(argv, cwd, stdin)
        if status not in self.accepted:
            self.failures.add((" ".join(argv), status))
        return elapsed

    def median(self):
        return statistics.median(self.samples)


def alternate(rows, rounds, warmup=1, before_each=None):
    """Runs the rows round after round; `warmup` rounds are run and thrown away. Rows of
    several commands take turns command by command: the first command of every row, then the
    second, and so on."""
    for round_index in range(warmup + rounds):
        totals = {id(row): 0.0 for row in rows}
        for index in range(max(len(row.commands) for row in rows)):
            shift = (round_index + index) % len(rows)
            for row in rows[shift:] + rows[:shift]:
                if index < len(row.commands):
                    totals[id(row)] += row.run(index, before_each)
        if round_index >= warmup:
            for row in rows:
                row.samples.append(totals[id(row)])


def milliseconds(seconds):
    return f"{seconds * 1000:.3f} ms"


def report(title, rows, reference, unit=milliseconds, per=None):
    """Prints each row's median and its ratio to the reference row's."""
    print(f"## {title}")
    print(f"processor: {processor_name()}; {len(reference.samples)} rounds, medians")
    width = max(len(row.name) for row in rows)
    for row in rows:
        line = f"  {row.name:<{width}}  {unit(row.median())}"
        if per:
            line += f"  ({unit(row.median() / per)} per process)"
        if row is not reference:
            line += f"  {row.median() / reference.median():.2f} x {reference.name}"
        print(line)
        for command, status in sorted(row.failures):
            print(f"    ! {command} exited with {status}")
    sys.stdout.flush()
