#!/usr/bin/env python3
"""Every Debian package list of this machine checked one process per list, beside md5sum -c.

Usage: bench/startup/package-lists.py [--rounds N] [BIN_DIR...]
  each BIN_DIR holds an existing orlinde-cli (default build/release/bin); several builds take
  turns with md5sum, their rows named by the folder. N defaults to 5.
Each /var/lib/dpkg/info/*.md5sums names its files relative to /, so both programs run in /:
`md5sum -c LIST` and `orlinde-cli check --root / LIST`. A sample is the summed wall time of
every list, one process each; the programs take turns list by list. Nothing is written anywhere:
output goes to /dev/null. A list whose files changed since installation makes both report
failures, which is counted as done, not as an error.
"""

import glob
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import timing  # noqa: E402


def main():
    bin_dirs, rounds = timing.arguments(5)
    lists = sorted(glob.glob("/var/lib/dpkg/info/*.md5sums"))
    if not lists:
        print("no package lists in /var/lib/dpkg/info")
        return
    entries = 0
    for path in lists:
        with open(path, "rb") as listing:
            entries += sum(1 for _ in listing)

    # Exit status 1 is a failed entry (a changed configuration file, say): still a full check.
    md5sum = timing.Row("md5sum -c", [(["md5sum", "-c", path], "/", None) for path in lists],
                        (0, 1))
    ours = []
    for bin_dir in bin_dirs:
        cli = os.path.abspath(os.path.join(bin_dir, "orlinde-cli"))
        ours.append(timing.Row(f"{timing.build_label(bin_dir, bin_dirs)}orlinde-cli check --root /",
                               [([cli, "check", "--root", "/", path], "/", None)
                                for path in lists], (0, 1)))
    timing.alternate([md5sum] + ours, rounds, warmup=1)
    timing.report(f"{len(lists)} package lists, {entries} entries, one process per list",
                  [md5sum] + ours, md5sum, per=len(lists))


if __name__ == "__main__":
    main()
